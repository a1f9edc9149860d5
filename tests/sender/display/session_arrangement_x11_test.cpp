// The arrangement operations of a linked session on a private Xvfb: the receiver's RandR monitor moves
// where it is dropped, becomes the primary monitor when made main, and comes back to its stored place on
// the next connection.
#include "platform/dispatch/main_thread.h"
#include "sender/display/server_display_services.h"
#include "tests/platform/display/display_backends.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using namespace qv::display;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kDisplayProfile = 0x11;

class SessionArrangementX11Test : public SessionFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend_.start(&error)) << error;
    memory_ = std::make_unique<KXVirtualDisplayModeMemory>(backend_.server(), *defaults_, qv::dispatch::onMain);
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      return std::make_unique<KXServerDisplayServices>(backend_.server(), *memory_, [](double) {}, qv::dispatch::onMain);
    };
    makeLinkedSession(receiver_);
  }
  // The session's display facet uses the server and the memory, which go before the fixture's members.
  void TearDown() override { session_.reset(); }

  void stream() {
    // A status left from an earlier connection must not count as this one's.
    session_->setStatus(Status::plain(Status::Case::stopped));
    const int accepted = receiver_.acceptedConnections();
    session_->connect(true);
    ASSERT_TRUE(waitUntil([&] {
      return receiver_.acceptedConnections() > accepted && receiver_.established() && receiver_.received().size() >= 4;
    }));
    capture().startResults = {true};
    receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));
    ASSERT_TRUE(waitUntil([&] { return session_->statusState().kind() == Status::Case::captureStartedWaitingFirstFrame; }));
    // The recovery, posted before that status, starts its wait; its first attempt then runs in virtual time.
    settle(20ms);
    advance(250ms, 250ms);
  }

  // Stops and lets the stop finish: the receiver sees the close and the monitor goes on the next turn.
  void stopSession(bool persist) {
    session_->stop(persist, KXDisplaySenderSession::kReasonUserStop);
    advance(100ms, 100ms);
    EXPECT_TRUE(waitUntil([&] { return receiver_.senderClosed() && backend_.server().displays().size() == 1; }));
  }

  bool monitorAt(const std::string& place) {
    return backend_.xrandr("--listmonitors | grep -q ' QV-.* 2560/[0-9]*x1440/[0-9]*" + place + "'");
  }

  test::X11Backend backend_;
  std::unique_ptr<KXVirtualDisplayModeMemory> memory_;  // on the server the test starts
  LoopbackReceiver receiver_;
};

TEST_F(SessionArrangementX11Test, MovedMonitorIsStoredAndComesBackOnReconnect) {
  stream();
  ASSERT_TRUE(monitorAt("+1920+0"));

  session_->applyExtendedDisplayWorldOrigin({200, 1080}, {2560, 1440});
  EXPECT_TRUE(monitorAt("+200+1080"));
  EXPECT_EQ(session_->extendedDisplayPlacement(), KZDisplayRelativePlacement::bottom);

  stopSession(true);
  EXPECT_TRUE(backend_.xrandr("--listmonitors | grep -q 'Monitors: 1'"));
  session_->setExtendedDisplayOffset(std::nullopt);
  session_->setExtendedDisplayPlacement(KZDisplayRelativePlacement::right);

  stream();
  EXPECT_TRUE(monitorAt("+200+1080"));
  stopSession(false);
}

TEST_F(SessionArrangementX11Test, MakingTheMonitorMainMakesItPrimary) {
  stream();
  const std::uint32_t virtualID = session_->liveExtendedVirtualDisplayID();
  ASSERT_NE(virtualID, 0u);
  session_->setMainDisplay(virtualID);
  EXPECT_EQ(backend_.server().mainDisplayID(), virtualID);
  EXPECT_TRUE(backend_.xrandr("--listmonitors | grep -q '[*]QV-.*+1920+0'"));
  stopSession(false);
}

}  // namespace
