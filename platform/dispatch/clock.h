#pragma once
// Injectable time: every delay in the sender goes through a Clock and a Scheduler so that tests can run
// long waits in virtual time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qv::dispatch {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Seconds since an arbitrary fixed origin (system uptime for the real clock).
  double uptimeSeconds() const;
};

// Identifies a scheduled task so that it can be cancelled.
using TaskId = std::uint64_t;

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual const Clock& clock() const = 0;
  // Runs `task` once, `delay` from now (a negative delay counts as zero), on the scheduler's executor
  // (the main thread for the real one). Safe from any thread.
  virtual TaskId schedule(Duration delay, std::function<void()> task) = 0;
  // Returns true when the task was still pending and will not run.
  virtual bool cancel(TaskId id) = 0;
};

// The steady system clock.
class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  static const SystemClock& instance();
};

// Runs tasks on the Qt main thread with QTimer precision (the process's default scheduler).
class MainThreadScheduler final : public Scheduler {
 public:
  const Clock& clock() const override { return SystemClock::instance(); }
  TaskId schedule(Duration delay, std::function<void()> task) override;
  bool cancel(TaskId id) override;
  static MainThreadScheduler& instance();

 private:
  void fire(TaskId id);

  std::mutex mutex_;
  std::map<TaskId, std::function<void()>> pending_;  // a cancelled task is dropped at once
  TaskId next_ = 1;
};

// Virtual time for tests: nothing runs until advance() moves the clock; tasks fire in due-time order,
// tasks due at the same time in the order they were scheduled. Tasks scheduled while advancing run in
// the same advance when they fall due before its end. Tasks run on the thread that calls advance() or
// runDue(); while a task runs, the clock reads that task's due time.
class VirtualScheduler final : public Scheduler, private Clock {
 public:
  const Clock& clock() const override { return *this; }
  TaskId schedule(Duration delay, std::function<void()> task) override;
  bool cancel(TaskId id) override;

  void advance(Duration by);
  // Runs every task due now without moving the clock.
  void runDue();
  std::size_t pendingCount() const;

 private:
  TimePoint now() const override;
  void runUntil(TimePoint end);

  struct Key {
    TimePoint due;
    TaskId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  mutable std::mutex mutex_;
  TimePoint now_{};
  TaskId next_ = 1;
  std::map<Key, std::function<void()>> tasks_;
};

}  // namespace qv::dispatch
