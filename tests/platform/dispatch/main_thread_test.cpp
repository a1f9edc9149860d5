#include "platform/dispatch/main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace qv::dispatch {
namespace {

TEST(MainThreadTest, OnMainQueuesWorkFromAnyThreadInOrder) {
  ASSERT_TRUE(isMainThread());
  std::vector<int> order;
  bool allOnMain = true;
  std::thread worker([&] {
    EXPECT_FALSE(isMainThread());
    for (int i = 0; i < 3; ++i) {
      onMain([&, i] {
        allOnMain = allOnMain && isMainThread();
        order.push_back(i);
      });
    }
  });
  worker.join();
  onMain([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());  // queued, not run inline
  QEventLoop loop;
  onMain([&] { loop.quit(); });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(allOnMain);
}

TEST(MainThreadTest, OnMainSyncWaitsForTheMainThreadOrRunsInline) {
  int inlineRuns = 0;
  onMainSync([&] { ++inlineRuns; });
  EXPECT_EQ(inlineRuns, 1);

  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> workerDone{false};
  bool threw = false;
  std::thread worker([&] {
    onMainSync([&] { ranOnMain = isMainThread(); });
    try {
      onMainSync([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      threw = true;
    }
    workerDone = true;
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (workerDone) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace qv::dispatch
