#pragma once
// The capture's progress as its frame status and frames show it, and when the watchdog must restart it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/capture/frame_source.h"

struct KXCaptureHealth {
  enum class State { starting, active, idle, blank, suspended, stopped, unknown };

  State state = State::starting;
  std::uint64_t frameCount = 0;
  std::uint64_t idleCount = 0;
  std::optional<double> lastFrameAt;  // uptime in seconds
  double progressAt = 0;

  static KXCaptureHealth created(double now);
  // The state a stream's frame status stands for.
  static State stateFor(qv::capture::FrameStatus status);
  static bool isQuiescent(State state) {
    return state == State::idle || state == State::blank || state == State::suspended;
  }
  static std::string_view rawValue(State state);

  void observe(State next, double now);
  void recordFrame(double now);
  bool shouldRestart(double now, double timeout) const;
};
