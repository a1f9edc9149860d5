#include "platform/x11/event_thread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <future>

#include "platform/x11/connection.h"
#include "platform/x11/requests.h"
#include "tests/support/xvfb_server.h"

namespace qv::x11 {
namespace {

using namespace std::chrono_literals;

class X11EventThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
    ASSERT_NE(server_, nullptr) << error;
    connection_ = Connection::open(server_->display(), &error);
    ASSERT_TRUE(connection_.has_value()) << error;
  }

  // stop() on another thread; false when it did not return within a generous bound, after which
  // `release` lets a stuck body go so that the failure ends the test rather than hanging it.
  static bool stopsPromptly(EventThread& thread, const std::function<void()>& release) {
    auto stopped = std::async(std::launch::async, [&thread] { thread.stop(); });
    if (stopped.wait_for(30s) == std::future_status::ready) return true;
    release();
    return false;
  }

  void shutConnection() const { ::shutdown(connection_->fileDescriptor(), SHUT_RDWR); }

  std::unique_ptr<qv::test::XvfbServer> server_;
  std::optional<Connection> connection_;
};

TEST_F(X11EventThreadTest, StopEndsABodyWaitingForEventsThatNeverCome) {
  EventThread thread;
  std::promise<void> waiting;
  thread.start({connection_->get()}, [&] {
    waiting.set_value();
    while (!thread.stopRequested()) ASSERT_EQ(waitForEvents(connection_->get(), -1), std::nullopt);
  });
  waiting.get_future().wait();
  EXPECT_TRUE(stopsPromptly(thread, [this] { shutConnection(); }));
  EXPECT_FALSE(thread.running());
}

TEST_F(X11EventThreadTest, StopJoinsWhileTheBodyWaitsForAReplyFromAServerThatStoppedAnswering) {
  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  EventThread thread;
  std::promise<void> asking;
  thread.start({connection_->get()}, [&] {
    asking.set_value();
    while (!thread.stopRequested()) answers(connection_->get());
  });
  asking.get_future().wait();
  EXPECT_TRUE(stopsPromptly(thread, [this] { ::kill(server_->pid(), SIGCONT); }));
  ::kill(server_->pid(), SIGCONT);
  EXPECT_FALSE(thread.running());
}

TEST_F(X11EventThreadTest, AStopFromTheBodyItselfOnlyAsksAndTheNextStopJoins) {
  EventThread thread;
  std::promise<void> asked;
  thread.start({connection_->get()}, [&] {
    thread.stop();
    asked.set_value();
    while (!thread.stopRequested()) waitForEvents(connection_->get(), -1);
  });
  asked.get_future().wait();
  EXPECT_TRUE(thread.stopRequested());
  EXPECT_TRUE(stopsPromptly(thread, [this] { shutConnection(); }));
  EXPECT_FALSE(thread.running());
}

}  // namespace
}  // namespace qv::x11
