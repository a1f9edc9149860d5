#include "sender/shell/automation/automation_cancellation.h"

// Holds a plain pointer: the sleeping coroutine keeps its owner alive.
struct KXAutomationCancellation::Wait {
  KXAutomationCancellation* owner;
  qv::dispatch::Duration delay;

  bool await_ready() const noexcept { return owner->cancelled_; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    owner->waiting_ = waiting;
    owner->pendingTask_ = owner->scheduler_.schedule(delay, [weak = owner->weak_from_this()] {
      if (auto self = weak.lock()) self->resumeWaiting();
    });
  }
  void await_resume() const noexcept {}
};

void KXAutomationCancellation::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (!pendingTask_) return;
  scheduler_.cancel(*pendingTask_);
  // Resume from the scheduler, not inside the canceller's call.
  pendingTask_ = scheduler_.schedule(qv::dispatch::Duration::zero(), [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->resumeWaiting();
  });
}

void KXAutomationCancellation::resumeWaiting() {
  pendingTask_.reset();
  std::coroutine_handle<> waiting = std::exchange(waiting_, nullptr);
  if (waiting) waiting.resume();
}

QCoro::Task<> KXAutomationCancellation::sleep(qv::dispatch::Duration delay) {
  // Named locals, not temporaries of the co_await expression: the compiler destroys such temporaries twice.
  const std::shared_ptr<KXAutomationCancellation> self = shared_from_this();
  Wait wait{this, delay};
  co_await wait;
}
