// How a link that had armed the automatic reconnect ends: which endings dial again and which do not.
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kTeardown = 0x31;
constexpr std::uint8_t kDisplayProfile = 0x11;

class SessionEndingsTest : public SessionFixture {
 protected:
  // The first connection authenticates (arming the reconnect) and is dropped by the receiver; the next
  // one meets `next`.
  void reconnectInto(LoopbackReceiver::Behaviour next) {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    connectAndEstablish(receiver_);
    receiver_.setBehaviour(std::move(next));
    receiver_.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return session.isReconnectPending(); }));
    advance(2000ms);
    // Neither dialling nor connected once the second link has ended (before that it is one or the other).
    ASSERT_TRUE(waitUntil([&] {
      return receiver_.acceptedConnections() == 2 && !session.isDialing() && !session.isConnected();
    })) << session.statusText();
  }

  LoopbackReceiver receiver_;
};

TEST_F(SessionEndingsTest, AReceiverThatClosesTheStreamIsDialledAgain) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  receiver_.closeConnection();
  ASSERT_TRUE(waitUntil([&] { return session.isReconnectPending(); }));
  advance(2000ms);
  EXPECT_TRUE(waitUntil([&] { return receiver_.acceptedConnections() == 2 && receiver_.established(); }));
}

// A drop of a session that had its receiver's profile is counted, with what was lost; one that never
// got that far is not.
TEST_F(SessionEndingsTest, ADroppedSessionIsRecordedAsALinkDrop) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  receiver_.closeConnection();
  ASSERT_TRUE(waitUntil([&] { return session.isReconnectPending(); }));
  EXPECT_TRUE(session.linkDropTimes().empty());
  EXPECT_EQ(session.lastLinkDropKind(), std::nullopt);

  advance(2000ms);
  ASSERT_TRUE(waitUntil([&] { return receiver_.acceptedConnections() == 2 && receiver_.received().size() >= 4; }));
  receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));
  ASSERT_TRUE(waitUntil([&] { return session.receiverPanelPixels().has_value(); }));
  receiver_.closeConnection();
  ASSERT_TRUE(waitUntil([&] { return session.isReconnectPending(); }));
  EXPECT_EQ(session.linkDropTimes().size(), 1u);
  EXPECT_EQ(session.lastLinkDropKind(), KXLinkDropKind::peerUnreachable);  // the local address is still there
}

TEST_F(SessionEndingsTest, ARejectDoesNotReconnect) {
  reconnectInto({.rejectWith = "busy"});
  EXPECT_EQ(session_->statusState().kind(), Status::Case::connectionFailed);
  EXPECT_EQ(session_->statusState().first(), "Receiver rejected connection (busy)");
  EXPECT_FALSE(session_->isReconnectPending());
  EXPECT_TRUE(session_->guiAutoReconnectDesired());  // only pairing rejects disarm it
}

TEST_F(SessionEndingsTest, AFailedHandshakeDoesNotReconnect) {
  reconnectInto({.mutateChallenge = [](Bytes& payload) { payload.back() ^= 0x01; }});
  EXPECT_EQ(session_->statusState().kind(), Status::Case::connectionFailed);
  EXPECT_FALSE(session_->isReconnectPending());
}

TEST_F(SessionEndingsTest, APairingRejectDisarmsAndAsksForThePIN) {
  reconnectInto({.rejectWith = "pairing_required"});
  EXPECT_TRUE(session_->pairingRequired());
  EXPECT_FALSE(session_->guiAutoReconnectDesired());
  EXPECT_FALSE(session_->isReconnectPending());
}

TEST_F(SessionEndingsTest, ACorruptStreamDoesNotReconnect) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  receiver_.sendRaw({0, 0, 0, 0, 0x30});
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_EQ(session.statusState().kind(), Status::Case::connectionClosed);
  EXPECT_EQ(session.statusState().first(), "invalid packet length 0");
  EXPECT_FALSE(session.isReconnectPending());
  EXPECT_TRUE(
      waitUntil([&] { return !receiver_.received().empty() && receiver_.received().back().type == kTeardown; }));
}

TEST_F(SessionEndingsTest, ATeardownFromTheReceiverDisarmsTheReconnect) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  receiver_.sendSealed(kTeardown, ascii("{\"reason\":\"receiver_user_stop\"}"));
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_EQ(session.statusState().kind(), Status::Case::receiverTerminatedSession);
  EXPECT_FALSE(session.guiAutoReconnectDesired());
  EXPECT_FALSE(session.isReconnectPending());
  advance(5000ms);
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
}

TEST_F(SessionEndingsTest, AnUnencryptedPacketAfterTheHandshakeEndsTheLink) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  receiver_.sendRaw(secure_test::frame(0x30, ascii("{\"sequence\":1}")));
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_EQ(session.statusState().first(), "Receiver is not using encrypted transport");
  EXPECT_FALSE(session.isReconnectPending());
}

}  // namespace
