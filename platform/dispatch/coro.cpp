#include "platform/dispatch/coro.h"

#include <coroutine>

namespace qv::dispatch {
namespace {

struct SchedulerDelay {
  Scheduler& scheduler;
  Duration delay;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    scheduler.schedule(delay, [waiting] { waiting.resume(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> sleepFor(Scheduler& scheduler, Duration delay) {
  co_await SchedulerDelay{scheduler, delay};
}

}  // namespace qv::dispatch
