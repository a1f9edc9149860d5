// Local links in a network namespace of this test process: real addresses, real rtnetlink notices.
#include <sched.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/dispatch/clock.h"
#include "sender/service/interface_change_watcher.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/local_links.h"

namespace {

using namespace std::chrono_literals;

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A private network namespace with en5 and en7 (a veth pair) and bridge0, all up.
class NetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace: needs root";
    run("ip link add en5 type veth peer name en7 && ip link add bridge0 type bridge && "
        "ip link set en5 up && ip link set en7 up && ip link set bridge0 up");
  }
};

// Counts the watcher's schedulings so the test knows when a notice has arrived.
class CountingScheduler final : public qv::dispatch::Scheduler {
 public:
  const qv::dispatch::Clock& clock() const override { return inner.clock(); }
  qv::dispatch::TaskId schedule(qv::dispatch::Duration delay, std::function<void()> task) override {
    ++scheduled;
    return inner.schedule(delay, std::move(task));
  }
  bool cancel(qv::dispatch::TaskId id) override { return inner.cancel(id); }

  qv::dispatch::VirtualScheduler inner;
  int scheduled = 0;
};

bool processEventsUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(60s);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  return done();
}

TEST_F(NetnsTest, DetectionOrderAndDisplayTexts) {
  run("ip addr add 192.168.1.20/24 dev en7 && ip addr add 169.254.10.2/16 dev en5 && "
      "ip addr add 169.254.3.4/16 dev bridge0");
  const auto links = detectLocalInterfaces(*qv::netif::ipv4Addresses(), [] {
    return KXConnectionDiagnostics::thunderboltBridgeInterfaceNames(qv::dispatch::SystemClock::instance().now());
  });
  std::vector<std::string> texts;
  for (const auto& link : links) texts.push_back(link.displayText(KXDisplaySenderLanguage::english));
  EXPECT_EQ(texts, (std::vector<std::string>{"en5 · 169.254.10.2 · Direct Cable (USB-C)",
                                             "en7 · 192.168.1.20 · Network Link (experimental)",
                                             "bridge0 · 169.254.3.4 · Thunderbolt Bridge"}));
  EXPECT_EQ(links.front().netmask, "255.255.0.0");
}

TEST_F(NetnsTest, WatcherCallsOnceOneSecondAfterTheLastOfABurst) {
  CountingScheduler scheduler;
  KXInterfaceChangeWatcher watcher(scheduler);
  int calls = 0;
  watcher.start([&] { ++calls; });
  for (int i = 1; i <= 3; ++i) {
    const int before = scheduler.scheduled;
    run("ip addr add 10.0.0." + std::to_string(i) + "/24 dev en5");
    ASSERT_TRUE(processEventsUntil([&] { return scheduler.scheduled > before; })) << "change " << i;
    if (i < 3) scheduler.inner.advance(400ms);
  }
  scheduler.inner.advance(999ms);
  EXPECT_EQ(calls, 0);
  scheduler.inner.advance(1ms);
  EXPECT_EQ(calls, 1);
  scheduler.inner.advance(10s);
  EXPECT_EQ(calls, 1);
}

}  // namespace
