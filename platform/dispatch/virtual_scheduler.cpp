#include <algorithm>

#include "platform/dispatch/clock.h"

namespace qv::dispatch {

TaskId VirtualScheduler::schedule(Duration delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  const TaskId id = next_++;
  tasks_.emplace(Key{now_ + std::max(delay, Duration::zero()), id}, std::move(task));
  return id;
}

bool VirtualScheduler::cancel(TaskId id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [id](const auto& entry) { return entry.first.id == id; });
  if (it == tasks_.end()) return false;
  tasks_.erase(it);
  return true;
}

void VirtualScheduler::advance(Duration by) {
  TimePoint end;
  {
    std::lock_guard lock(mutex_);
    end = now_ + std::max(by, Duration::zero());
  }
  runUntil(end);
  std::lock_guard lock(mutex_);
  now_ = std::max(now_, end);
}

void VirtualScheduler::runDue() {
  TimePoint end;
  {
    std::lock_guard lock(mutex_);
    end = now_;
  }
  runUntil(end);
}

// Tasks run without the lock held, so that they can schedule, cancel and read the clock.
void VirtualScheduler::runUntil(TimePoint end) {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty() || tasks_.begin()->first.due > end) return;
      auto first = tasks_.begin();
      now_ = std::max(now_, first->first.due);
      task = std::move(first->second);
      tasks_.erase(first);
    }
    task();
  }
}

std::size_t VirtualScheduler::pendingCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

TimePoint VirtualScheduler::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

}  // namespace qv::dispatch
