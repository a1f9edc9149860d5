// The cable test against a receiver on the loopback interface: a measured rate, the stop that follows,
// refused starts, a lost link, and a link dialled while a stopped test winds down.
#include <QSignalSpy>
#include <algorithm>
#include <thread>

#include "platform/log/log.h"
#include "sender/connection/cable_test_error.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kTeardown = 0x31;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool consoleHas(const std::string& prefix) {
  qv::log::Query query;
  query.subsystem = "console";
  const std::vector<qv::log::Entry> lines = qv::log::recent(query);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const qv::log::Entry& entry) { return entry.message.starts_with(prefix); });
}

QCoro::Task<> awaitCableTest(KXDisplaySenderSession& session, std::optional<KXCableTestError>& failure, bool& done) {
  try {
    co_await session.performCableTest();
  } catch (const KXCableTestError& error) {
    failure = error;
  }
  done = true;
}

class SessionCableTest : public SessionFixture {
 protected:
  void SetUp() override {
    qv::log::clearRing();
    makeLinkedSession(receiver_);
  }

  // Starts a test, lets the receiver send its profile and waits until the probes flow.
  void startTestAndSendProfile() {
    session_->startCableTest();
    ASSERT_TRUE(waitUntil([&] { return receiver_.established() && receiver_.received().size() >= 4; }));
    receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));
    ASSERT_TRUE(waitUntil([&] { return session_->statusState().kind() == Status::Case::testingCable; }));
  }

  LoopbackReceiver receiver_;
};

TEST_F(SessionCableTest, ALoopbackTestReportsARateAndStops) {
  KXDisplaySenderSession& session = *session_;
  session.startCableTest();
  EXPECT_TRUE(session.isCableTesting());
  EXPECT_EQ(session.cableTestResult(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return receiver_.established() && receiver_.received().size() >= 4; }));
  EXPECT_FALSE(session.guiAutoReconnectDesired());

  const auto began = std::chrono::steady_clock::now();
  receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));
  ASSERT_TRUE(waitUntil([&] { return session.statusState().kind() == Status::Case::testingCable; }));
  ASSERT_TRUE(waitUntil([&] { return !session.isCableTesting(); }, 10s));
  const auto took = std::chrono::steady_clock::now() - began;

  // The deadline ends the test after 1.5 s unless 2000 blocks went first (the upper bound is the
  // worker's, checked there in controlled time).
  ASSERT_TRUE(session.cableTestResult());
  EXPECT_GT(*session.cableTestResult(), 0.0);
  ASSERT_TRUE(waitUntil([&] { return receiver_.senderClosed(); }));
  const int probes = receiver_.probesReceived();
  EXPECT_GE(probes, 1);
  EXPECT_LE(probes, 2000);
  if (probes < 2000) {
    EXPECT_GE(took, 1500ms);
  }
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);
  EXPECT_FALSE(session.isConnected());
  EXPECT_FALSE(session.isReconnectPending());
  const std::vector<Frame> received = receiver_.received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().type, kTeardown);
  EXPECT_EQ(text(received.back().payload), "{\"reason\":\"sender_internal_stop\"}");

  // A start while connected is refused and keeps the last result.
  const std::optional<double> result = session.cableTestResult();
  session.connect(true);
  ASSERT_TRUE(waitUntil([&] { return receiver_.acceptedConnections() == 2 && session.isConnected(); }));
  session.startCableTest();
  EXPECT_FALSE(session.isCableTesting());
  EXPECT_EQ(session.cableTestResult(), result);
}

TEST_F(SessionCableTest, AStartWithoutAddressesChangesNothing) {
  KXDisplaySenderSession& session = *session_;
  for (const auto& [receiverIP, localIP] : {std::pair{"", "127.0.0.1"}, std::pair{"127.0.0.1", ""}}) {
    session.setReceiverIP(receiverIP);
    session.setLocalInterfaceIP(localIP);
    session.startCableTest();
    EXPECT_FALSE(session.isCableTesting()) << receiverIP << "/" << localIP;
    EXPECT_EQ(session.statusState().kind(), Status::Case::ready);
  }
  settle();
  EXPECT_EQ(receiver_.acceptedConnections(), 0);
}

TEST_F(SessionCableTest, WithoutAConnectionTheTestFailsWithTheNoConnectionText) {
  KXDisplaySenderSession& session = makeSession(KXDisplaySenderLanguage::german);
  std::optional<KXCableTestError> failure;
  bool done = false;
  awaitCableTest(session, failure, done);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), KXCableTestError::Kind::noConnection);
  EXPECT_STREQ(failure->what(), "Keine Verbindung zum Empfänger");
}

TEST_F(SessionCableTest, ALostLinkEndsTheTestWithConnectionFailedAndNoResult) {
  KXDisplaySenderSession& session = *session_;
  startTestAndSendProfile();
  ASSERT_TRUE(waitUntil([&] { return receiver_.probesReceived() > 0; }));
  receiver_.closeConnection();

  ASSERT_TRUE(waitUntil([&] { return consoleHas("Quorvastine: cable test failed: "); }, 10s));
  EXPECT_EQ(session.statusState().kind(), Status::Case::connectionFailed);
  EXPECT_FALSE(session.isCableTesting());
  EXPECT_EQ(session.cableTestResult(), std::nullopt);
  EXPECT_FALSE(session.isReconnectPending());
}

// The user stops the test and dials again before the test's outcome reaches the main thread: the
// outcome must not end the new link.
TEST_F(SessionCableTest, ALinkDialledWhileAStoppedTestWindsDownIsLeftAlone) {
  KXDisplaySenderSession& session = *session_;
  startTestAndSendProfile();
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  // The old link's teardown has gone out (the main thread has run nothing since the stop).
  for (int waited = 0; !receiver_.senderClosed() && waited < 500; ++waited) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(receiver_.senderClosed());
  session.connect(true);

  ASSERT_TRUE(waitUntil([&] { return consoleHas("Quorvastine: cable test failed: "); }, 10s));
  ASSERT_TRUE(waitUntil([&] { return receiver_.acceptedConnections() == 2 && receiver_.established(); }));
  settle(300ms);
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(session.statusState().kind(), Status::Case::waitingDisplayProfile);
  EXPECT_FALSE(session.isCableTesting());
  EXPECT_EQ(receiver_.probesReceived(), 0);

  // The new link's sealed packets still open at the receiver: no sequence number went to the old test.
  session.setBrightness(0.25);
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<Frame> received = receiver_.received();
    return !received.empty() && text(received.back().payload) == "{\"level\":0.25}";
  }));
}

}  // namespace
