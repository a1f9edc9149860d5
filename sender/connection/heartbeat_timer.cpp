#include "sender/connection/heartbeat_timer.h"

#include <mutex>
#include <optional>

struct KXHeartbeatTimer::State {
  State(qv::dispatch::Duration interval, qv::dispatch::Scheduler& scheduler, Send send)
      : interval(interval), scheduler(scheduler), send(std::move(send)) {}

  const qv::dispatch::Duration interval;
  qv::dispatch::Scheduler& scheduler;
  const Send send;

  // Held while the callback runs, so that invalidate() waits for a running tick.
  mutable std::recursive_mutex lock;
  std::optional<qv::dispatch::TaskId> source;  // the pending tick; none once invalidated
  std::uint64_t sequence = 0;
  qv::dispatch::TimePoint nextDue{};
};

namespace {

void scheduleTick(const std::shared_ptr<KXHeartbeatTimer::State>& state);

void tick(const std::weak_ptr<KXHeartbeatTimer::State>& weak) {
  std::shared_ptr<KXHeartbeatTimer::State> state = weak.lock();
  if (!state) return;
  std::lock_guard lock(state->lock);
  if (!state->source) return;
  state->nextDue += state->interval;
  scheduleTick(state);
  state->send(++state->sequence);
}

// Due times stay on the grid start + k × interval, whatever the delay of each tick.
void scheduleTick(const std::shared_ptr<KXHeartbeatTimer::State>& state) {
  const qv::dispatch::Duration delay = state->nextDue - state->scheduler.clock().now();
  std::weak_ptr<KXHeartbeatTimer::State> weak = state;
  state->source = state->scheduler.schedule(delay, [weak] { tick(weak); });
}

}  // namespace

KXHeartbeatTimer::KXHeartbeatTimer(qv::dispatch::Duration interval, qv::dispatch::Scheduler& scheduler, Send send)
    : state_(std::make_shared<State>(interval, scheduler, std::move(send))) {
  std::lock_guard lock(state_->lock);
  state_->nextDue = scheduler.clock().now() + interval;
  scheduleTick(state_);
}

KXHeartbeatTimer::~KXHeartbeatTimer() { invalidate(); }

void KXHeartbeatTimer::invalidate() {
  std::lock_guard lock(state_->lock);
  if (!state_->source) return;
  state_->scheduler.cancel(*state_->source);
  state_->source.reset();
}

bool KXHeartbeatTimer::isValid() const {
  std::lock_guard lock(state_->lock);
  return state_->source.has_value();
}
