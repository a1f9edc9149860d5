#pragma once
// The cancellation mark of one automation task and the waits it cuts short. Cancelling only marks the
// task and ends its pending wait early; the task stops at its own checks. Main thread.

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>

#include "platform/dispatch/clock.h"

class KXAutomationCancellation : public std::enable_shared_from_this<KXAutomationCancellation> {
 public:
  explicit KXAutomationCancellation(qv::dispatch::Scheduler& scheduler) : scheduler_(scheduler) {}

  static std::shared_ptr<KXAutomationCancellation> make(qv::dispatch::Scheduler& scheduler) {
    return std::make_shared<KXAutomationCancellation>(scheduler);
  }

  bool isCancelled() const { return cancelled_; }
  void cancel();

  // Waits `delay`, or less when the task is cancelled meanwhile (also when it already is).
  QCoro::Task<> sleep(qv::dispatch::Duration delay);

 private:
  struct Wait;
  void resumeWaiting();

  qv::dispatch::Scheduler& scheduler_;
  bool cancelled_ = false;
  std::optional<qv::dispatch::TaskId> pendingTask_;
  std::coroutine_handle<> waiting_;
};
