#pragma once
// A repeating timer that hands an increasing beat number (1, 2, ...) to its callback every interval,
// first one interval after it is made. It runs on a scheduler's executor, so tests drive it in virtual
// time. Once invalidate() has returned the callback is not called again, even for a tick already due.
// Dropping the timer invalidates it.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/clock.h"

class KXHeartbeatTimer {
 public:
  using Send = std::function<void(std::uint64_t sequence)>;

  KXHeartbeatTimer(qv::dispatch::Duration interval, qv::dispatch::Scheduler& scheduler, Send send);
  ~KXHeartbeatTimer();

  KXHeartbeatTimer(const KXHeartbeatTimer&) = delete;
  KXHeartbeatTimer& operator=(const KXHeartbeatTimer&) = delete;

  void invalidate();
  bool isValid() const;

  // Shared with the pending tick, which holds it weakly.
  struct State;

 private:
  std::shared_ptr<State> state_;
};
