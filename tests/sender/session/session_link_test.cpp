// A session against a receiver on the loopback interface: connect, the opening packets, the socket's
// options, heartbeat and liveness, the connect watchdog, stop, and the automatic reconnect in virtual time.
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSignalSpy>
#include <filesystem>

#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kSessionHello = 0x10;
constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kHeartbeat = 0x30;
constexpr std::uint8_t kTeardown = 0x31;
constexpr std::uint8_t kInputControlMode = 0x34;
constexpr std::uint8_t kBrightness = 0x35;
constexpr std::uint8_t kVolume = 0x37;
constexpr std::uint8_t kVideoFrame = 0x21;

int socketOption(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
  return value;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<Frame> heartbeatsOf(const std::vector<Frame>& frames) {
  std::vector<Frame> beats;
  for (const Frame& frame : frames) {
    if (frame.type == kHeartbeat) beats.push_back(frame);
  }
  return beats;
}

// What an open descriptor refers to ("socket:[inode]"); empty once it is closed.
std::string descriptorTarget(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

class SessionLinkTest : public SessionFixture {
 protected:
  // Connected and established, then the receiver goes away for good: a reconnect is pending.
  void establishThenLoseTheReceiver() {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    connectAndEstablish(receiver_);
    receiver_.closeListener();
    receiver_.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return session.isReconnectPending(); }));
    EXPECT_EQ(session.guiReconnectFailedAttempts(), 1);
  }

  // Advances virtual time until the pending reconnect has dialled and failed; returns the seconds it took.
  // A dial starts synchronously inside advance() (the pending task is gone), so only then is there a real
  // refusal to wait for, with a generous bound.
  double secondsUntilTheNextFailedDial() {
    const int attempts = session_->guiReconnectFailedAttempts();
    for (int halfSeconds = 1; halfSeconds <= 80; ++halfSeconds) {
      scheduler_.advance(500ms);
      if (session_->isReconnectPending()) continue;
      EXPECT_TRUE(waitUntil([&] { return session_->isReconnectPending(); }));
      EXPECT_GT(session_->guiReconnectFailedAttempts(), attempts);
      return halfSeconds * 0.5;
    }
    return -1;
  }

  LoopbackReceiver receiver_;
};

TEST_F(SessionLinkTest, AfterTheHandshakeHelloControlModeBrightnessAndVolumeArriveInOrder) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);

  const std::vector<Frame> received = receiver_.received();
  ASSERT_EQ(types(received), (std::vector<std::uint8_t>{kSessionHello, kInputControlMode, kBrightness, kVolume}));
  EXPECT_EQ(text(received[0].payload),
            "{\"senderName\":\"test-sender\",\"uiLanguage\":\"en\",\"capturePreset\":\"Standard\","
            "\"captureSource\":\"Extended Desktop\",\"captureWidth\":2560,\"captureHeight\":1440,\"codec\":\"H.264\"}");
  EXPECT_EQ(text(received[1].payload), "{\"mode\":\"off\"}");
  EXPECT_EQ(text(received[2].payload), "{\"level\":1}");
  EXPECT_EQ(text(received[3].payload), "{\"level\":0.5}");
  EXPECT_EQ(receiver_.plainTypes(), (std::vector<std::uint8_t>{0x02}));  // only the handshake answer is plain

  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(session.statusState().kind(), Status::Case::waitingDisplayProfile);
  EXPECT_TRUE(session.guiAutoReconnectDesired());
  EXPECT_TRUE(input().debugLines.back().starts_with("sender send control mode update off to 127.0.0.1"));
}

TEST_F(SessionLinkTest, TheSocketHasNoDelayKeepAliveFiveFiveTwoAndTheVideoServiceClass) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  const int fd = session.connectionNativeHandle();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 5);
  EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(socketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 2);
  EXPECT_EQ(socketOption(fd, IPPROTO_IP, IP_TOS), 0x88);
}

TEST_F(SessionLinkTest, HeartbeatsCarrySequenceOneTwoThreeEveryTwoSeconds) {
  makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);

  advance(1500ms);
  EXPECT_TRUE(heartbeatsOf(receiver_.received()).empty());
  for (int beat = 1; beat <= 3; ++beat) {
    advance(beat == 1 ? 500ms : 2000ms);
    ASSERT_TRUE(waitUntil([&] { return heartbeatsOf(receiver_.received()).size() == std::size_t(beat); }));
    EXPECT_EQ(text(heartbeatsOf(receiver_.received()).back().payload), "{\"sequence\":" + std::to_string(beat) + "}");
  }
}

TEST_F(SessionLinkTest, WhenEchoesStopTheSessionClosesTenToTwelveSecondsAfterTheLastDataAndReconnects) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  QSignalSpy echoes(&session, &KXDisplaySenderSession::packetReceived);
  connectAndEstablish(receiver_);
  receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));  // a link without one ends after 10 s
  ASSERT_TRUE(waitUntil([&] { return session.activeProfile().has_value(); }));
  echoes.clear();

  // Three beats, each echoed; the last echo arrives at virtual t = 6 s.
  for (int beat = 1; beat <= 3; ++beat) {
    advance(2000ms);
    ASSERT_TRUE(waitUntil([&] { return echoes.count() == beat; }));
  }
  receiver_.setEchoHeartbeats(false);
  const auto lastData = scheduler_.clock().now();

  double closedAfter = 0;
  for (int halfSeconds = 1; halfSeconds <= 40 && session.isConnected(); ++halfSeconds) {
    advance(500ms);
    closedAfter = std::chrono::duration<double>(scheduler_.clock().now() - lastData).count();
  }
  EXPECT_FALSE(session.isConnected());
  EXPECT_GT(closedAfter, 10.0);
  EXPECT_LE(closedAfter, 12.0);
  EXPECT_EQ(session.statusState().kind(), Status::Case::connectionClosed);
  EXPECT_EQ(session.statusState().first(), "Receiver stopped responding");
  EXPECT_TRUE(session.isReconnectPending());
  // The teardown is written as the session closes; the receiver's thread reads it a moment later.
  EXPECT_TRUE(
      waitUntil([&] { return !receiver_.received().empty() && receiver_.received().back().type == kTeardown; }));
}

TEST_F(SessionLinkTest, WithoutAnyEchoTheLivenessRuleStaysOff) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  receiver_.setEchoHeartbeats(false);
  connectAndEstablish(receiver_);
  receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));  // a link without one ends after 10 s
  ASSERT_TRUE(waitUntil([&] { return session.activeProfile().has_value(); }));
  advance(30000ms, 2000ms);
  EXPECT_TRUE(session.isConnected());
  EXPECT_TRUE(waitUntil([&] { return heartbeatsOf(receiver_.received()).size() == 15; }));
}

TEST_F(SessionLinkTest, APeerThatAcceptsAndNeverSpeaksEndsAtTheWatchdog) {
  receiver_.setBehaviour({.sayHello = false});
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.connect(true);
  ASSERT_TRUE(waitUntil([&] { return session.isConnected(); }));
  EXPECT_EQ(session.statusState().kind(), Status::Case::waitingDisplayProfile);

  advance(4500ms);
  EXPECT_TRUE(session.isConnected());
  advance(500ms);
  EXPECT_FALSE(session.isConnected());
  EXPECT_EQ(session.statusState().kind(), Status::Case::connectionFailed);
  EXPECT_EQ(session.statusState().first(),
            "Connection timed out — dialed 127.0.0.1:" + std::to_string(receiver_.port()) +
                " from 127.0.0.1 (lo) [thunderboltBridge]\nThe iMac didn't answer. Check that it is on and awake, "
                "and that Quorvastine Receiver is open.");
  EXPECT_FALSE(session.isReconnectPending());  // this dial never authenticated, so nothing was armed
  EXPECT_TRUE(waitUntil([&] { return receiver_.senderClosed(); }));
}

TEST_F(SessionLinkTest, TheWatchdogIsOffOnceTheChannelIsEstablished) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  advance(8000ms);
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(session.statusState().kind(), Status::Case::waitingDisplayProfile);
}

TEST_F(SessionLinkTest, AFailedDialWithAVPNUpCarriesTheVPNHint) {
  vpn_ = {"wg0"};
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  receiver_.closeListener();
  session.connect(true);
  ASSERT_TRUE(waitUntil([&] { return session.statusState().kind() == Status::Case::connectionFailed; }));
  const std::string expected = "Connection refused — dialed 127.0.0.1:" + std::to_string(receiver_.port()) +
                               " from 127.0.0.1 (lo) [thunderboltBridge]\nThis Mac has a VPN on (wg0)";
  EXPECT_TRUE(session.statusState().first().starts_with(expected)) << session.statusState().first();
  EXPECT_EQ(session.vpnInterfacesAtLastFailure(), std::vector<std::string>{"wg0"});
}

TEST_F(SessionLinkTest, OnStopTheTeardownIsTheLastSealedPacketAndTheLinkCloses) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  receiver_.setEchoHeartbeats(false);
  connectAndEstablish(receiver_);
  advance(2000ms);  // one heartbeat in flight before the stop

  bool completed = false;
  session.stop(true, KXDisplaySenderSession::kReasonUserStop, [&] { completed = true; });
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);
  EXPECT_FALSE(session.isConnected());
  ASSERT_TRUE(waitUntil([&] { return receiver_.senderClosed() && completed; }));
  const std::vector<Frame> received = receiver_.received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().type, kTeardown);
  EXPECT_EQ(text(received.back().payload), "{\"reason\":\"sender_user_stop\"}");
  EXPECT_FALSE(session.guiAutoReconnectDesired());
  EXPECT_FALSE(session.isReconnectPending());
}

// A slot that dials again as soon as the link reads as down, from inside the stop: its dial keeps its
// status and the old link still gets its teardown.
TEST_F(SessionLinkTest, AConnectFromTheStopsOwnNotificationKeepsItsStatusAndTheOldTeardown) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  bool dialled = false;
  QObject::connect(&session, &KXDisplaySenderSession::isConnectedChanged, [&] {
    if (session.isConnected() || dialled) return;
    dialled = true;
    receiver_.closeListener();  // the new dial is refused, so the old connection stays the receiver's current one
    session.connect(true);
  });

  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_TRUE(dialled);
  EXPECT_EQ(session.statusState().kind(), Status::Case::connecting);
  ASSERT_TRUE(waitUntil([&] { return receiver_.senderClosed(); }));
  const std::vector<Frame> received = receiver_.received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().type, kTeardown);
  EXPECT_EQ(text(received.back().payload), "{\"reason\":\"sender_user_stop\"}");
}

// An internal stop names what went wrong when the status says so; any other reason stays as asked.
TEST_F(SessionLinkTest, TheTeardownReasonFollowsTheStatusOfAnInternalStop) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  const struct {
    Status status;
    const char* requested;
    const char* sent;
  } cases[] = {
      {Status::captureError("no frames from the capture"), KXDisplaySenderSession::kReasonInternalStop,
       "sender_capture_failed"},
      {Status::plain(Status::Case::noFirstFrame), KXDisplaySenderSession::kReasonInternalStop, "sender_no_frames"},
      {Status::connectionClosed("reset"), KXDisplaySenderSession::kReasonInternalStop, "sender_internal_stop"},
      {Status::captureError("x"), KXDisplaySenderSession::kReasonQuit, "sender_quit"},
  };
  for (const auto& c : cases) {
    const int accepted = receiver_.acceptedConnections();
    session.connect(true);
    ASSERT_TRUE(waitUntil([&] {
      return receiver_.acceptedConnections() == accepted + 1 && receiver_.established() &&
             receiver_.received().size() >= 4;
    }));
    session.setStatus(c.status);
    session.stop(std::nullopt, true, c.requested);
    ASSERT_TRUE(waitUntil([&] { return receiver_.senderClosed(); }));
    const std::vector<Frame> received = receiver_.received();
    ASSERT_EQ(received.back().type, kTeardown) << c.sent;
    EXPECT_EQ(text(received.back().payload), std::string("{\"reason\":\"") + c.sent + "\"}");
  }
}

// A send that fails on the connection ends the link like a drop: closed status, and a reconnect.
TEST_F(SessionLinkTest, AFailedSendClosesTheLinkAndReconnects) {
  receiver_.setBehaviour({.readAfterHandshake = false});  // so that it never answers the sender's end of stream
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.connect(true);
  ASSERT_TRUE(waitUntil([&] { return receiver_.established() && session.guiAutoReconnectDesired(); }));
  ASSERT_EQ(::shutdown(session.connectionNativeHandle(), SHUT_WR), 0);  // the next write fails, the read goes on
  session.setBrightness(0.25);
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_EQ(session.statusState().kind(), Status::Case::connectionClosed);
  EXPECT_TRUE(session.isReconnectPending());
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 1);
}

TEST_F(SessionLinkTest, StopSharingFromTheMenuStopsForGoodWithItsOwnStatus) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  session.stopFromSharingMenu();
  EXPECT_EQ(session.statusState().kind(), Status::Case::stoppedFromSharingMenu);
  EXPECT_TRUE(session.stoppedFromSharingMenu());
  EXPECT_FALSE(session.isConnected());
  EXPECT_FALSE(session.guiAutoReconnectDesired());
  EXPECT_FALSE(session.isReconnectPending());
  ASSERT_TRUE(waitUntil([&] { return receiver_.senderClosed(); }));
  EXPECT_EQ(text(receiver_.received().back().payload), "{\"reason\":\"sender_user_stop\"}");
  advance(5000ms);
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
}

TEST_F(SessionLinkTest, TheLinkClosesTwoSecondsAfterTheStopEvenWhenThePeerNeverReads) {
  receiver_.setBehaviour({.readAfterHandshake = false});
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.connect(true);
  ASSERT_TRUE(waitUntil([&] { return receiver_.established() && session.guiAutoReconnectDesired(); }));
  const int fd = session.connectionNativeHandle();
  const std::string socket = descriptorTarget(fd);
  ASSERT_FALSE(socket.empty());

  // Far more than the socket buffers hold, so that the teardown queues behind unsent bytes.
  const std::vector<std::uint8_t> chunk(4 << 20, 0x5a);
  for (int i = 0; i < 16; ++i) session.send(KXMonitorProtocol::makePacket(KXMonitorPacketType::videoFrame, chunk));
  settle(300ms);
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  settle(300ms);
  EXPECT_EQ(descriptorTarget(fd), socket);  // the teardown has not gone out: the link is still open

  advance(2000ms);
  EXPECT_TRUE(waitUntil([&] { return descriptorTarget(fd) != socket; }));
}

TEST_F(SessionLinkTest, AClosedPortGivesTheFailedStatusAndAnotherReconnect) {
  establishThenLoseTheReceiver();
  KXDisplaySenderSession& session = *session_;
  EXPECT_EQ(secondsUntilTheNextFailedDial(), 2.0);
  EXPECT_EQ(session.statusState().kind(), Status::Case::connectionFailed);
  EXPECT_EQ(session.statusState().first(), "Connection refused — dialed 127.0.0.1:" + std::to_string(receiver_.port()) +
                                               " from 127.0.0.1 (lo) [thunderboltBridge]");
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 2);
  EXPECT_TRUE(session.isReconnectPending());
}

TEST_F(SessionLinkTest, ReconnectsBackOffTwoFourEightSixteenThenThirtySeconds) {
  establishThenLoseTheReceiver();
  for (double expected : {2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) EXPECT_EQ(secondsUntilTheNextFailedDial(), expected);
}

TEST_F(SessionLinkTest, TheJitterStretchesTheDelayByUpToFifteenPercent) {
  jitter_ = 1;
  establishThenLoseTheReceiver();
  EXPECT_EQ(secondsUntilTheNextFailedDial(), 2.5);  // 2.3 s, seen at the next half second
}

TEST_F(SessionLinkTest, AnEarlyRetryRestartsTheBackOffAtMostOnceInThreeSeconds) {
  establishThenLoseTheReceiver();
  KXDisplaySenderSession& session = *session_;
  EXPECT_EQ(secondsUntilTheNextFailedDial(), 2.0);  // attempts: 2, the next delay 4 s

  session.retryAutoReconnectNow("network interfaces changed");
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 0);
  EXPECT_EQ(secondsUntilTheNextFailedDial(), 0.5);
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 1);

  session.retryAutoReconnectNow("network interfaces changed");  // within 3 s of the last one: refused
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 1);
  EXPECT_EQ(secondsUntilTheNextFailedDial(), 2.0);

  session.retryAutoReconnectNow("network interfaces changed");  // 2.5 s after the last: still refused
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 2);
  scheduler_.advance(500ms);
  session.retryAutoReconnectNow("network interfaces changed");  // 3 s after the last: allowed again
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 0);
  EXPECT_EQ(secondsUntilTheNextFailedDial(), 0.5);
}

TEST_F(SessionLinkTest, AnEarlyRetryWithoutAPendingReconnectDoesNothing) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.retryAutoReconnectNow("network interfaces changed");
  advance(1000ms);
  EXPECT_EQ(receiver_.acceptedConnections(), 0);
  EXPECT_EQ(session.statusState().kind(), Status::Case::ready);
}

TEST_F(SessionLinkTest, StoppingDuringTheBackOffCancelsTheReconnect) {
  establishThenLoseTheReceiver();
  session_->stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_FALSE(session_->isReconnectPending());
  advance(5000ms);
  EXPECT_EQ(session_->statusState().kind(), Status::Case::stopped);
}

TEST_F(SessionLinkTest, ADialWithoutAutomaticReconnectIsNeverReconnected) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_, false);
  receiver_.closeConnection();
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_FALSE(session.isReconnectPending());
  EXPECT_EQ(session.statusState().kind(), Status::Case::waitingDisplayProfile);  // closed by the receiver: kept
}

TEST_F(SessionLinkTest, ASecondConnectWhileConnectedChangesNothing) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  QSignalSpy status(&session, &KXDisplaySenderSession::statusTextChanged);
  session.connect(true);
  EXPECT_EQ(status.count(), 0);
  settle();
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
}

}  // namespace
