#include "capture_health.h"

#include <array>

using State = KXCaptureHealth::State;

KXCaptureHealth KXCaptureHealth::created(double now) {
  KXCaptureHealth health;
  health.progressAt = now;
  return health;
}

State KXCaptureHealth::stateFor(qv::capture::FrameStatus status) {
  using qv::capture::FrameStatus;
  switch (status) {
    case FrameStatus::complete:
    case FrameStatus::started:
      return State::active;
    case FrameStatus::idle:
      return State::idle;
    case FrameStatus::blank:
      return State::blank;
    case FrameStatus::suspended:
      return State::suspended;
    case FrameStatus::stopped:
      return State::stopped;
  }
  return State::unknown;
}

std::string_view KXCaptureHealth::rawValue(State state) {
  static constexpr std::array<std::string_view, 7> names = {"starting", "active",  "idle",   "blank",
                                                            "suspended", "stopped", "unknown"};
  return names[static_cast<std::size_t>(state)];
}

void KXCaptureHealth::observe(State next, double now) {
  const bool leavesQuietSpell =
      isQuiescent(state) && (next == State::starting || next == State::active || next == State::unknown);
  if (leavesQuietSpell) progressAt = now;
  state = next;
  if (!leavesQuietSpell && next == State::idle) idleCount += 1;
}

void KXCaptureHealth::recordFrame(double now) {
  state = State::active;
  frameCount += 1;
  lastFrameAt = now;
  progressAt = now;
}

bool KXCaptureHealth::shouldRestart(double now, double timeout) const {
  switch (state) {
    case State::blank:
    case State::suspended:
      return false;
    case State::stopped:
      return true;
    case State::idle:
      if (lastFrameAt) return false;  // a static screen is healthy
      break;
    default:
      break;
  }
  return now - progressAt >= timeout;
}
