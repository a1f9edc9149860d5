#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "tests/sender/link/support/secure_test_link.h"

namespace {

using namespace secure_test;
using Status = KZSecureLinkEnding::Status;

KZSecureLinkEnding ending(Status status, std::string detail, bool scheduleReconnect = false) {
  KZSecureLinkEnding e{status, std::move(detail)};
  e.scheduleReconnect = scheduleReconnect;
  return e;
}

bool logged(const std::string& text) {
  for (const auto& entry : qv::log::recent()) {
    if (entry.message == text) return true;
  }
  return false;
}

// A receive loop serving a fresh connection, before any handshake.
class FreshLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::log::clearRing();
    link.transport = std::make_shared<MemoryTransport>();
    link.loop.begin(link.transport);
  }
  MemoryLink link;
};

class EstablishedLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::log::clearRing();
    link.trustEachOther();
    link.connectAndPump();
    ASSERT_EQ(link.delegate.established, 1);
  }
  MemoryLink link;
};

TEST_F(EstablishedLoop, WholeFramesAreDispatchedInOrderAndAPartialFrameWaits) {
  const Bytes a = link.receiver.seal(0x30, ascii("{\"a\":1}"));
  const Bytes b = link.receiver.seal(0x11, ascii("{\"b\":2}"));
  const Bytes c = link.receiver.seal(0x36, ascii("{\"c\":3}"));
  Bytes chunk = cat({a, b, Bytes(c.begin(), c.begin() + 10)});
  EXPECT_TRUE(link.deliver(chunk));
  ASSERT_EQ(link.delegate.packets.size(), 2u);
  EXPECT_EQ(link.delegate.packets[0].type, 0x30);
  EXPECT_EQ(link.delegate.packets[1].type, 0x11);
  EXPECT_EQ(link.loop.bufferedBytes(), 10u);
  EXPECT_TRUE(link.deliver(Bytes(c.begin() + 10, c.end())));
  ASSERT_EQ(link.delegate.packets.size(), 3u);
  EXPECT_EQ(link.delegate.packets[2].payload, ascii("{\"c\":3}"));
  EXPECT_TRUE(logged("sec: encrypted channel established (QV-SEC-v1)"));
}

TEST_F(EstablishedLoop, NothingAfterAReceiverTeardownIsDispatched) {
  const Bytes chunk = cat({link.receiver.seal(0x31, ascii("{\"reason\":\"user\"}")), link.receiver.seal(0x30, ascii("{}"))});
  EXPECT_TRUE(link.deliver(chunk));
  ASSERT_EQ(link.delegate.packets.size(), 1u);
  EXPECT_EQ(link.delegate.packets[0].type, 0x31);
}

TEST_F(EstablishedLoop, UnknownInnerTypeIsSkipped) {
  link.deliver(cat({link.receiver.seal(0x3f, ascii("?")), link.receiver.seal(0x30, ascii("{}"))}));
  ASSERT_EQ(link.delegate.packets.size(), 1u);
  EXPECT_EQ(link.delegate.packets[0].type, 0x30);
}

TEST_F(EstablishedLoop, EnvelopeFailuresEndTheLinkAsClosedWithoutReconnect) {
  struct Case {
    const char* name;
    std::function<Bytes(ReceiverPeer&)> make;
    std::string logLine;
  };
  const std::vector<Case> cases = {
      {"flipped tag bit",
       [](ReceiverPeer& r) { Bytes f = r.seal(0x30, ascii("{}")); f.back() ^= 0x80; return f; },
       "sec: encrypted packet failed auth: Encrypted frame authentication failed"},
      {"replayed",
       [](ReceiverPeer& r) { Bytes f = r.seal(0x30, ascii("{}")); return cat({f, f}); },
       "sec: encrypted packet failed auth: Encrypted sequence mismatch (0 != 1)"},
      {"skipped", [](ReceiverPeer& r) { r.seal(0x30, ascii("{}")); return r.seal(0x30, ascii("{}")); },
       "sec: encrypted packet failed auth: Encrypted sequence mismatch (1 != 0)"},
      {"short", [](ReceiverPeer&) { return frame(0x05, Bytes(24, 0)); },
       "sec: encrypted packet failed auth: Malformed security handshake packet"},
  };
  for (const auto& c : cases) {
    MemoryLink fresh;
    fresh.trustEachOther();
    fresh.connectAndPump();
    qv::log::clearRing();
    EXPECT_FALSE(fresh.deliver(c.make(fresh.receiver))) << c.name;
    ASSERT_EQ(fresh.delegate.endings.size(), 1u) << c.name;
    EXPECT_EQ(fresh.delegate.endings[0], ending(Status::connectionClosed, "Encrypted transport verification failed"))
        << c.name;
    EXPECT_TRUE(logged(c.logLine)) << c.name;
  }
}

TEST_F(EstablishedLoop, LargeFramesAreAcceptedOnceAuthenticated) {
  link.deliver(link.receiver.seal(0x27, Bytes(100000, 7)));
  ASSERT_EQ(link.delegate.packets.size(), 1u);
  EXPECT_EQ(link.delegate.packets[0].payload.size(), 100000u);
}

TEST_F(FreshLoop, CorruptLengthEndsTheLinkWithoutReconnect) {
  for (std::uint32_t length : {0u, 4097u, 67108865u}) {
    MemoryLink fresh;
    fresh.transport = std::make_shared<MemoryTransport>();
    fresh.loop.begin(fresh.transport);
    qv::log::clearRing();
    const Bytes chunk = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                         static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0x30, 1, 2};
    EXPECT_FALSE(fresh.deliver(chunk));
    const std::string text = "invalid packet length " + std::to_string(length);
    ASSERT_EQ(fresh.delegate.endings.size(), 1u) << length;
    EXPECT_EQ(fresh.delegate.endings[0], ending(Status::connectionClosed, text)) << length;
    EXPECT_EQ(fresh.loop.bufferedBytes(), 0u);
    EXPECT_TRUE(logged("corrupt inbound stream (" + text + "); closing connection")) << length;
  }
}

TEST_F(FreshLoop, FramesUpToTheLimitPassBeforeAuthentication) {
  EXPECT_TRUE(link.deliver(frame(0x3e, Bytes(4095, 0))));  // L = 4096, no packet type: skipped
  EXPECT_TRUE(link.delegate.endings.empty());
  EXPECT_EQ(link.loop.bufferedBytes(), 0u);
}

TEST_F(FreshLoop, UnencryptedPacketsEndTheLink) {
  for (std::uint8_t type : {0x30, 0x02, 0x06, 0x31}) {
    MemoryLink fresh;
    fresh.transport = std::make_shared<MemoryTransport>();
    fresh.loop.begin(fresh.transport);
    qv::log::clearRing();
    // An envelope-shaped frame behind it: no channel exists yet to seal a real one, and it is never read.
    fresh.deliver(cat({frame(type, ascii("{}")), frame(0x05, Bytes(25, 0))}));
    ASSERT_EQ(fresh.delegate.endings.size(), 1u);
    EXPECT_EQ(fresh.delegate.endings[0], ending(Status::connectionFailed, "Receiver is not using encrypted transport"));
    char line[64];
    std::snprintf(line, sizeof line, "sec: rejected unencrypted packet type=0x%x", type);
    EXPECT_TRUE(logged(line)) << line;
    EXPECT_TRUE(fresh.delegate.packets.empty());
  }
}

TEST_F(FreshLoop, EnvelopeBeforeTheHandshakeEndsTheLink) {
  link.deliver(frame(0x05, Bytes(40, 0)));
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0], ending(Status::connectionClosed, "Encrypted transport verification failed"));
  EXPECT_TRUE(logged("sec: encrypted packet failed auth: Encrypted transport is not established"));
}

TEST_F(FreshLoop, HelloFailuresEndTheLinkWithTheirText) {
  link.deliver(frame(0x01, Bytes(57, 1)));
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0], ending(Status::connectionFailed, "Malformed security handshake packet"));
  EXPECT_TRUE(logged("sec: hello handshake failed: Malformed security handshake packet"));
}

TEST_F(FreshLoop, ChallengeWithoutHelloEndsTheLink) {
  link.deliver(frame(0x03, Bytes(66, 1)));
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0], ending(Status::connectionFailed, "Unexpected security handshake state"));
  EXPECT_TRUE(logged("sec: challenge verification failed: Unexpected security handshake state"));
}

TEST_F(FreshLoop, EndOfStreamAndReadErrorsAskForAReconnect) {
  EXPECT_FALSE(link.loop.readCompleted(link.transport, {}, true, std::nullopt));
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0], ending(Status::receiverClosed, "", true));
  EXPECT_TRUE(logged("receive: ended eof=true domain=none code=0"));

  MemoryLink other;
  other.transport = std::make_shared<MemoryTransport>();
  other.loop.begin(other.transport);
  EXPECT_FALSE(other.loop.readCompleted(other.transport, {}, false,
                                        KZSecureReadError{"POSIX", 104, "Connection reset by peer"}));
  ASSERT_EQ(other.delegate.endings.size(), 1u);
  EXPECT_EQ(other.delegate.endings[0], ending(Status::connectionClosed, "Connection reset by peer", true));
  EXPECT_TRUE(logged("receive: ended eof=false domain=POSIX code=104"));
}

TEST_F(EstablishedLoop, AChunkArrivingWithTheEndOfStreamIsDispatchedFirst) {
  const Bytes chunk = link.receiver.seal(0x30, ascii("{}"));
  EXPECT_FALSE(link.loop.readCompleted(link.transport, chunk, true, std::nullopt));
  ASSERT_EQ(link.delegate.packets.size(), 1u);
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_TRUE(link.delegate.endings[0].scheduleReconnect);
}

TEST_F(FreshLoop, AnEndingInTheLastChunkIsNotFollowedByAReconnect) {
  EXPECT_FALSE(link.loop.readCompleted(link.transport, frame(0x04, ascii("{\"reason\":\"auth_failed\"}")), true,
                                       std::nullopt));
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_FALSE(link.delegate.endings[0].scheduleReconnect);
  EXPECT_EQ(link.delegate.endings[0].detail, "Receiver rejected connection (auth_failed)");
}

// The reason is the receiver's own text, read before any authentication: it reaches the log escaped.
TEST_F(FreshLoop, ARejectReasonIsLoggedEscaped) {
  qv::log::clearRing();
  link.deliver(frame(0x04, ascii("{\"reason\":\"busy\\n\\u001b[2Jsec: forged\"}")));
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_TRUE(logged("sec: receiver rejected connection reason=busy\\x0A\\x1B[2Jsec: forged"));
  for (const auto& entry : qv::log::recent()) EXPECT_EQ(entry.message.find('\n'), std::string::npos);
}

TEST_F(FreshLoop, ReadsOfAnotherConnectionDoNothing) {
  auto old = link.transport;
  link.transport = std::make_shared<MemoryTransport>();
  link.loop.begin(link.transport);
  EXPECT_FALSE(link.loop.readCompleted(old, frame(0x30, ascii("{}")), false,
                                       KZSecureReadError{"POSIX", 54, "Connection reset by peer"}));
  EXPECT_TRUE(link.delegate.endings.empty());
  link.loop.end();
  EXPECT_FALSE(link.loop.readCompleted(link.transport, {}, true, std::nullopt));
  EXPECT_TRUE(link.delegate.endings.empty());
}

TEST_F(FreshLoop, TheHelloGetsThePinOnlyWhenOneWasTyped) {
  link.delegate.pin = "";
  link.deliver(link.receiver.hello());
  ASSERT_EQ(link.delegate.endings.size(), 1u);  // untrusted, no PIN
  EXPECT_TRUE(link.delegate.endings[0].requirePairing);

  MemoryLink withPin;
  withPin.delegate.pin = "000111";
  withPin.receiver.setPin("000111");
  withPin.connectAndPump();
  EXPECT_EQ(withPin.delegate.established, 1);
}

}  // namespace
