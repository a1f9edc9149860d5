#include "platform/dispatch/serial_queue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

namespace qv::dispatch {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTest, RunsWorkInSubmissionOrderOnItsNamedThread) {
  SerialQueue queue("qm.kxdisplaysender.capture");
  std::vector<int> order;  // touched only on the queue
  for (int i = 0; i < 1000; ++i) queue.async([&order, i] { order.push_back(i); });
  std::string threadName;
  bool current = false;
  queue.sync([&] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    threadName = name;
    current = queue.isCurrent();
  });
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(order[i], i);
  EXPECT_EQ(threadName, "qm.kxdisplaysen");  // the kernel keeps 15 bytes
  EXPECT_TRUE(current);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, SyncFromTheQueueItselfRunsInline) {
  SerialQueue queue("q");
  std::vector<std::string> order;
  queue.sync([&] {
    order.push_back("outer");
    queue.sync([&] { order.push_back("inner"); });
    order.push_back("after");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "after"}));
}

TEST(SerialQueueTest, SyncFromAnotherQueueWaitsForTheWork) {
  SerialQueue first("first");
  SerialQueue second("second");
  std::atomic<bool> onSecond{false};
  int result = 0;
  first.sync([&] {
    second.async([] { std::this_thread::sleep_for(5ms); });
    second.sync([&] {
      onSecond = second.isCurrent() && !first.isCurrent();
      result = 42;
    });
    EXPECT_EQ(result, 42);  // visible as soon as sync returns
  });
  EXPECT_TRUE(onSecond);
  EXPECT_EQ(result, 42);
}

TEST(SerialQueueTest, SyncHandsAnExceptionBackToTheCaller) {
  SerialQueue queue("q");
  EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
  bool ranAfter = false;
  queue.sync([&] { ranAfter = true; });
  EXPECT_TRUE(ranAfter);
}

TEST(SerialQueueTest, DelayedWorkRunsInDueOrderBehindQueuedWork) {
  SerialQueue queue("q");
  std::vector<std::string> order;
  std::promise<void> finished;
  queue.asyncAfter(60ms, [&] {
    order.push_back("c");
    finished.set_value();
  });
  queue.asyncAfter(20ms, [&] { order.push_back("a1"); });
  queue.asyncAfter(40ms, [&] { order.push_back("b"); });
  queue.asyncAfter(20ms, [&] { order.push_back("a2"); });
  const auto start = std::chrono::steady_clock::now();
  queue.async([&] { order.push_back("now"); });
  ASSERT_EQ(finished.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
  queue.sync([] {});
  EXPECT_EQ(order, (std::vector<std::string>{"now", "a1", "a2", "b", "c"}));
}

TEST(SerialQueueTest, DestructorDrainsQueuedWorkAndDropsFutureWork) {
  std::atomic<int> ran{0};
  std::atomic<bool> lateRan{false};
  const auto start = std::chrono::steady_clock::now();
  {
    SerialQueue queue("q");
    queue.async([] { std::this_thread::sleep_for(20ms); });  // the rest is still queued at destruction
    for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
    queue.async([&] { queue.async([&] { ++ran; }); });  // submitted while draining
    queue.asyncAfter(10s, [&] { lateRan = true; });
  }
  EXPECT_EQ(ran, 101);
  EXPECT_FALSE(lateRan);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The queue's last owner is work on the queue itself: destroying it there must neither join the thread
// from itself (which terminates the process) nor drop what was submitted behind it.
TEST(SerialQueueTest, ReleasedByItsOwnWorkItEndsWithoutJoiningItself) {
  struct LastOwner {
    std::shared_ptr<SerialQueue> queue;
    std::promise<void>* released;
    ~LastOwner() {
      queue.reset();
      released->set_value();
    }
  };
  std::promise<void> outerReleased, released, behind;
  auto queue = std::make_shared<SerialQueue>("q");
  queue->async([ready = outerReleased.get_future().share()] { ready.wait(); });
  queue->async([owner = std::make_shared<LastOwner>(queue, &released)] {});
  queue->async([&] { behind.set_value(); });
  queue.reset();
  outerReleased.set_value();
  EXPECT_EQ(released.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(behind.get_future().wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace qv::dispatch
