#include <limits>

#include <QCoreApplication>
#include <QTimer>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/main_thread.h"

namespace qv::dispatch {
namespace {

// Rounds up so that a task never runs before its delay has passed.
int timerMilliseconds(Duration delay) {
  if (delay <= Duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

}  // namespace

TaskId MainThreadScheduler::schedule(Duration delay, std::function<void()> task) {
  TaskId id;
  {
    std::lock_guard lock(mutex_);
    id = next_++;
    pending_.emplace(id, std::move(task));
  }
  // The delay counts from this call, not from when the main thread gets to start the timer.
  const TimePoint due = clock().now() + delay;
  auto start = [this, id, due] {
    QTimer::singleShot(timerMilliseconds(due - clock().now()), Qt::PreciseTimer, QCoreApplication::instance(),
                       [this, id] { fire(id); });
  };
  if (isMainThread()) {
    start();
  } else {
    onMain(start);
  }
  return id;
}

bool MainThreadScheduler::cancel(TaskId id) {
  std::lock_guard lock(mutex_);
  return pending_.erase(id) > 0;
}

void MainThreadScheduler::fire(TaskId id) {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    task = std::move(it->second);
    pending_.erase(it);
  }
  task();
}

MainThreadScheduler& MainThreadScheduler::instance() {
  static MainThreadScheduler scheduler;
  return scheduler;
}

}  // namespace qv::dispatch
