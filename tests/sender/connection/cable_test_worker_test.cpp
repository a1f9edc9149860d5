// The cable test's sender on its own: its limits, its failure and drain rules and its arithmetic, with a
// clock and a secure channel that the tests control.
#include "sender/connection/cable_test_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qv::dispatch::Duration;

class ManualClock final : public qv::dispatch::Clock {
 public:
  // Each read first moves the clock by the tick (none unless set).
  qv::dispatch::TimePoint now() const override {
    return qv::dispatch::TimePoint(Duration(nanoseconds_ += tick_.load()));
  }
  void advance(Duration by) { nanoseconds_ += by.count(); }
  void tickOnEveryRead(Duration tick) { tick_ = tick.count(); }

 private:
  mutable std::atomic<std::int64_t> nanoseconds_{0};
  std::atomic<std::int64_t> tick_{0};
};

KZSecureSendError brokenPipe() { return {KZSecureSendError::Kind::connection, "Broken pipe"}; }

TEST(CableTestWorker, TheProbeIsAMegabyteOfZerosInAConnectionProbeFrame) {
  const KXBytes probe = makeCableTestProbe();
  ASSERT_EQ(probe.size(), 1'000'005u);
  EXPECT_EQ((std::vector<std::uint8_t>(probe.begin(), probe.begin() + 5)),
            (std::vector<std::uint8_t>{0x00, 0x0F, 0x42, 0x41, 0x40}));
  EXPECT_TRUE(std::all_of(probe.begin() + 5, probe.end(), [](std::uint8_t byte) { return byte == 0; }));
}

// 1000 sends take 1.5 s; the last one completes 0.1 s later, inside the drain.
TEST(CableTestWorker, AThousandBlocksInOnePointSixSecondsGiveFiveGigabitsPerSecond) {
  ManualClock clock;
  std::thread late;
  int sends = 0;
  const KXCableTestOutcome outcome = sendCableTestBlocks(
      [&](KZSecureSendCompletion completion) {
        clock.advance(1500us);
        if (++sends < 1000) return completion(std::nullopt);
        late = std::thread([&clock, completion = std::move(completion)] {
          std::this_thread::sleep_for(20ms);
          clock.advance(100ms);
          completion(std::nullopt);
        });
      },
      clock);
  late.join();
  EXPECT_EQ(outcome.sends, 1000);
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.gigabitsPerSecond);
  EXPECT_DOUBLE_EQ(*outcome.gigabitsPerSecond, 5.0);
}

TEST(CableTestWorker, AnInstantLinkStopsAtTwoThousandBlocksOrAtTheDeadline) {
  struct Case {
    Duration perSend;
    int sends;
    std::optional<double> rate;
  };
  const Case cases[] = {
      {Duration::zero(), 2000, std::nullopt},  // the clock stands still: only the count limit ends it
      {1ms, 1500, 8.0},                        // 1500 blocks in 1.5 s
      {2s, 1, 4e-3},                           // the first block goes even when it outlasts the test
  };
  for (const Case& c : cases) {
    ManualClock clock;
    const KXCableTestOutcome outcome = sendCableTestBlocks(
        [&](KZSecureSendCompletion completion) {
          clock.advance(c.perSend);
          completion(std::nullopt);
        },
        clock);
    EXPECT_EQ(outcome.sends, c.sends) << c.perSend.count();
    ASSERT_TRUE(outcome.gigabitsPerSecond);
    if (c.rate) {
      EXPECT_DOUBLE_EQ(*outcome.gigabitsPerSecond, *c.rate) << c.perSend.count();
    }
  }
}

// Completions arrive one at a time from another thread; the worker never has more than 8 open.
TEST(CableTestWorker, NoMoreThanEightSendsAreEverInFlight) {
  std::mutex mutex;
  std::deque<KZSecureSendCompletion> open;
  std::size_t mostOpen = 0;
  std::atomic<bool> done{false};
  std::thread completer([&] {
    while (!done) {
      KZSecureSendCompletion next;
      {
        std::lock_guard lock(mutex);
        if (!open.empty()) {
          next = std::move(open.front());
          open.pop_front();
        }
      }
      if (next) next(std::nullopt);
      std::this_thread::sleep_for(200us);
    }
  });
  const KXCableTestOutcome outcome = sendCableTestBlocks(
      [&](KZSecureSendCompletion completion) {
        std::lock_guard lock(mutex);
        open.push_back(std::move(completion));
        mostOpen = std::max(mostOpen, open.size());
      },
      qv::dispatch::SystemClock::instance());
  done = true;
  completer.join();
  EXPECT_EQ(mostOpen, 8u);
  EXPECT_GT(outcome.sends, 8);
  EXPECT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.gigabitsPerSecond);
  EXPECT_GT(*outcome.gigabitsPerSecond, 0.0);
}

TEST(CableTestWorker, AFailedSendEndsTheTestWithItsErrorAfterEarlierSuccesses) {
  ManualClock clock;
  int sends = 0;
  const KXCableTestOutcome outcome = sendCableTestBlocks(
      [&](KZSecureSendCompletion completion) {
        clock.advance(1ms);
        completion(++sends == 5 ? std::optional(brokenPipe()) : std::nullopt);
      },
      clock);
  EXPECT_EQ(outcome.sends, 5);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->text, "Broken pipe");
  EXPECT_FALSE(outcome.gigabitsPerSecond);
}

// The second block never completes within the drain, which the test's clock times: its bytes are not
// counted, its time (1.5 s of sending and the 1 s drain, and a few ticks) is.
TEST(CableTestWorker, ASendStillOpenAfterTheDrainIsNotCounted) {
  ManualClock clock;
  KZSecureSendCompletion stuck;
  const KXCableTestOutcome outcome = sendCableTestBlocks(
      [&](KZSecureSendCompletion completion) {
        if (!stuck && clock.now().time_since_epoch() > Duration::zero()) {
          stuck = std::move(completion);
          clock.advance(1s);
          clock.tickOnEveryRead(250ms);
          return;
        }
        clock.advance(500ms);
        completion(std::nullopt);
      },
      clock);
  EXPECT_EQ(outcome.sends, 2);
  ASSERT_TRUE(outcome.gigabitsPerSecond);
  EXPECT_LE(*outcome.gigabitsPerSecond, 8e6 / 1e9 / 2.5);
  EXPECT_GE(*outcome.gigabitsPerSecond, 8e6 / 1e9 / 3.5);
  stuck(std::nullopt);  // a completion after the end finds its state still there
}

}  // namespace
