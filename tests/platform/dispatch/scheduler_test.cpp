#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <thread>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/coro.h"
#include "platform/dispatch/main_thread.h"

namespace qv::dispatch {
namespace {

using namespace std::chrono_literals;

TEST(VirtualSchedulerTest, FiresInDueOrderThenSchedulingOrderAtVirtualTimes) {
  VirtualScheduler scheduler;
  const TimePoint origin = scheduler.clock().now();
  std::vector<std::pair<std::string, Duration>> fired;
  auto record = [&](std::string name) {
    return [&, name] { fired.emplace_back(name, scheduler.clock().now() - origin); };
  };
  scheduler.schedule(20s, record("c"));
  scheduler.schedule(10s, record("a1"));
  scheduler.schedule(10s, record("a2"));
  scheduler.schedule(15s, record("b"));
  scheduler.schedule(-5s, record("immediate"));

  EXPECT_TRUE(fired.empty());  // nothing runs until time moves or runDue()
  scheduler.runDue();
  scheduler.advance(12s);
  EXPECT_EQ(scheduler.clock().now() - origin, Duration(12s));
  scheduler.advance(8s);
  const std::vector<std::pair<std::string, Duration>> expected = {
      {"immediate", 0s}, {"a1", 10s}, {"a2", 10s}, {"b", 15s}, {"c", 20s}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(VirtualSchedulerTest, CancelledTasksNeverRun) {
  VirtualScheduler scheduler;
  std::vector<int> fired;
  const TaskId first = scheduler.schedule(1s, [&] { fired.push_back(1); });
  const TaskId second = scheduler.schedule(2s, [&] { fired.push_back(2); });
  TaskId third = 0;
  third = scheduler.schedule(3s, [&] { fired.push_back(3); });
  scheduler.schedule(1500ms, [&] { EXPECT_TRUE(scheduler.cancel(third)); });  // cancelled while advancing

  EXPECT_TRUE(scheduler.cancel(second));
  EXPECT_FALSE(scheduler.cancel(second));
  scheduler.advance(5s);
  EXPECT_EQ(fired, std::vector<int>{1});
  EXPECT_FALSE(scheduler.cancel(first));  // already ran
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(VirtualSchedulerTest, TasksScheduledWhileAdvancingRunWhenDueBeforeTheEnd) {
  VirtualScheduler scheduler;
  const TimePoint origin = scheduler.clock().now();
  std::vector<std::pair<std::string, Duration>> fired;
  auto at = [&](std::string name) { fired.emplace_back(name, scheduler.clock().now() - origin); };
  scheduler.schedule(10s, [&] {
    at("first");
    scheduler.schedule(5s, [&] { at("chained"); });
    scheduler.schedule(0s, [&] { at("zero"); });
    scheduler.schedule(15s, [&] { at("late"); });
  });
  scheduler.schedule(12s, [&] { at("between"); });

  scheduler.advance(20s);
  const std::vector<std::pair<std::string, Duration>> expected = {
      {"first", 10s}, {"zero", 10s}, {"between", 12s}, {"chained", 15s}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(scheduler.pendingCount(), 1u);
  scheduler.advance(5s);
  ASSERT_EQ(fired.size(), 5u);
  EXPECT_EQ(fired.back(), std::make_pair(std::string("late"), Duration(25s)));
}

QCoro::Task<> waitTwice(Scheduler& scheduler, std::vector<std::string>& steps, Duration first, Duration second) {
  steps.push_back("start");
  co_await sleepFor(scheduler, first);
  steps.push_back("after first");
  co_await sleepFor(scheduler, second);
  steps.push_back("after second");
}

TEST(SleepForTest, CoroutineResumesInVirtualTime) {
  VirtualScheduler scheduler;
  std::vector<std::string> steps;
  QCoro::Task<> task = waitTwice(scheduler, steps, 20s, 5s);
  EXPECT_EQ(steps, std::vector<std::string>{"start"});
  scheduler.advance(19s);
  EXPECT_EQ(steps.size(), 1u);
  scheduler.advance(1s);
  EXPECT_EQ(steps.back(), "after first");
  scheduler.advance(4s);
  EXPECT_EQ(steps.size(), 2u);
  EXPECT_FALSE(task.isReady());
  scheduler.advance(1s);
  EXPECT_EQ(steps.back(), "after second");
  EXPECT_TRUE(task.isReady());
}

// Spins the main event loop until `done` or a generous real-time limit.
void runMainLoopUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(MainThreadSchedulerTest, RunsTasksOnTheMainThreadInDelayOrderAndHonoursCancel) {
  MainThreadScheduler& scheduler = MainThreadScheduler::instance();
  std::vector<std::string> fired;
  bool allOnMain = true;
  auto record = [&](std::string name) {
    return [&, name] {
      allOnMain = allOnMain && isMainThread();
      fired.push_back(name);
    };
  };
  const TimePoint start = scheduler.clock().now();
  scheduler.schedule(120ms, record("late"));
  scheduler.schedule(10ms, record("early"));
  const TaskId cancelled = scheduler.schedule(20ms, record("cancelled"));
  std::thread([&] { scheduler.schedule(60ms, record("fromWorker")); }).join();
  EXPECT_TRUE(scheduler.cancel(cancelled));

  runMainLoopUntil([&] { return fired.size() == 3; });
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "fromWorker", "late"}));
  EXPECT_TRUE(allOnMain);
  EXPECT_GE(scheduler.clock().now() - start, Duration(120ms));
  EXPECT_FALSE(scheduler.cancel(cancelled));
}

TEST(SleepForTest, CoroutineResumesOnTheMainThreadWithTheRealScheduler) {
  std::vector<std::string> steps;
  bool resumedOnMain = false;
  QCoro::Task<> task = waitTwice(MainThreadScheduler::instance(), steps, 10ms, 5ms);
  runMainLoopUntil([&] { return task.isReady(); });
  resumedOnMain = isMainThread();
  EXPECT_EQ(steps, (std::vector<std::string>{"start", "after first", "after second"}));
  EXPECT_TRUE(resumedOnMain);
}

}  // namespace
}  // namespace qv::dispatch
