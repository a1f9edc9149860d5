#include <gtest/gtest.h>

#include <thread>

#include "platform/log/log.h"
#include "tests/sender/link/support/secure_test_link.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_error.h"

namespace {

using namespace secure_test;
using Kind = KZSecureSendError::Kind;

Bytes payloadOf(const Bytes& frameBytes) { return Bytes(frameBytes.begin() + 5, frameBytes.end()); }

// An established channel between the sender and the receiver peer.
class EstablishedLink : public ::testing::Test {
 protected:
  void SetUp() override {
    link.trustEachOther();
    link.connectAndPump();
    ASSERT_EQ(link.secure.state(), KZSecureSession::State::established);
    link.sentToReceiver.clear();
  }
  // The envelope frames written since the last call.
  std::vector<Bytes> written() {
    std::vector<Bytes> frames;
    for (auto& message : link.transport->take()) frames.push_back(message.bytes);
    return frames;
  }
  KZSecureError openError(const Bytes& envelopeFrame) {
    try {
      link.secure.decryptPayload(makeBytes(payloadOf(envelopeFrame)));
    } catch (const KZSecureError& e) {
      return e;
    }
    ADD_FAILURE() << "opened";
    return KZSecureError::unexpectedState();
  }

  MemoryLink link;
};

TEST_F(EstablishedLink, EnvelopesCountFromZeroWithTheSequenceAsNonceAndAdditionalData) {
  ASSERT_FALSE(link.send(frame(0x30, ascii("{\"seq\":17}"))).has_value());  // 10-byte JSON
  ASSERT_FALSE(link.send(frame(0x30, ascii("{\"seq\":18}"))).has_value());
  auto frames = written();
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_EQ(frames[0].size(), 40u);
  EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 5), (Bytes{0, 0, 0, 36, 0x05}));
  EXPECT_EQ(Bytes(frames[0].begin() + 5, frames[0].begin() + 13), Bytes(8, 0));
  EXPECT_EQ(Bytes(frames[1].begin() + 5, frames[1].begin() + 13), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  // The independent receiver opens them only with nonce 00000000||seq and additional data 05||seq.
  auto first = link.receiver.open(payloadOf(frames[0]));
  auto second = link.receiver.open(payloadOf(frames[1]));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->type, 0x30);
  EXPECT_EQ(first->payload, ascii("{\"seq\":17}"));
  EXPECT_EQ(second->payload, ascii("{\"seq\":18}"));
}

TEST_F(EstablishedLink, OpeningAcceptsOnlyTheExactNextSequence) {
  const Bytes first = link.receiver.seal(0x30, ascii("{}"));
  const Bytes second = link.receiver.seal(0x30, ascii("{}"));
  const Bytes third = link.receiver.seal(0x30, ascii("{}"));
  EXPECT_EQ(openError(second), KZSecureError::sequenceMismatch(1, 0));  // skipped one
  EXPECT_EQ(link.secure.decryptPayload(makeBytes(payloadOf(first))).type, KXMonitorPacketType::heartbeat);
  EXPECT_EQ(openError(first), KZSecureError::sequenceMismatch(0, 1));  // replayed
  EXPECT_EQ(openError(third), KZSecureError::sequenceMismatch(2, 1));
  EXPECT_EQ(openError(first).description(), "Encrypted sequence mismatch (0 != 1)");
  EXPECT_EQ(link.secure.decryptPayload(makeBytes(payloadOf(second))).type, KXMonitorPacketType::heartbeat);
}

TEST_F(EstablishedLink, TamperedOrShortEnvelopesFailAndLeaveTheSequence) {
  const Bytes good = link.receiver.seal(0x36, ascii("{\"text\":\"hello\"}"));
  struct Case {
    const char* name;
    std::size_t byte;  // frame offset to flip
    KZSecureError error;
  };
  const std::size_t tagStart = good.size() - 16;
  const std::vector<Case> cases = {
      {"sequence bit", 5, KZSecureError::sequenceMismatch(1, 0)},
      {"ciphertext bit", 13, KZSecureError::decryptFailed()},
      {"last ciphertext bit", tagStart - 1, KZSecureError::decryptFailed()},
      {"tag bit", tagStart, KZSecureError::decryptFailed()},
      {"last tag bit", good.size() - 1, KZSecureError::decryptFailed()},
  };
  for (const auto& c : cases) {
    Bytes tampered = good;
    tampered[c.byte] ^= 0x01;
    EXPECT_EQ(openError(tampered), c.error) << c.name;
  }
  Bytes shortEnvelope = frame(0x05, Bytes(24, 0));
  EXPECT_EQ(openError(shortEnvelope), KZSecureError::invalidPacketLength());
  EXPECT_EQ(openError(shortEnvelope).description(), "Malformed security handshake packet");
  auto opened = link.secure.decryptPayload(makeBytes(payloadOf(good)));
  EXPECT_EQ(opened.type, KXMonitorPacketType::clipboard);
  EXPECT_EQ(Bytes(opened.payload.begin(), opened.payload.end()), ascii("{\"text\":\"hello\"}"));
}

TEST_F(EstablishedLink, SmallestEnvelopeAndUnknownInnerType) {
  const Bytes typeOnly = link.receiver.seal(0x30, {});
  ASSERT_EQ(payloadOf(typeOnly).size(), 25u);
  auto opened = link.secure.decryptPayload(makeBytes(payloadOf(typeOnly)));
  EXPECT_EQ(opened.type, KXMonitorPacketType::heartbeat);
  EXPECT_TRUE(opened.payload.empty());

  auto unknown = link.secure.decryptPayload(makeBytes(payloadOf(link.receiver.seal(0x07, ascii("xy")))));
  EXPECT_FALSE(unknown.type.has_value());
  EXPECT_EQ(Bytes(unknown.payload.begin(), unknown.payload.end()), ascii("xy"));
  // The sequence still advanced.
  EXPECT_EQ(link.secure.decryptPayload(makeBytes(payloadOf(link.receiver.seal(0x30, {})))).type,
            KXMonitorPacketType::heartbeat);
}

TEST_F(EstablishedLink, FramesFromOneThreadKeepTheirOrderAndSequence) {
  constexpr int count = 200;
  std::promise<void> all;
  std::atomic<int> completed{0};
  std::thread producer([&] {
    for (int i = 0; i < count; ++i) {
      link.secure.sendPlainFramedPacket(makeBytes(frame(0x21, Bytes(1 + i % 7, static_cast<std::uint8_t>(i)))),
                                        link.transport, [&](std::optional<KZSecureSendError> error) {
                                          EXPECT_FALSE(error.has_value());
                                          if (++completed == count) all.set_value();
                                        });
    }
  });
  producer.join();
  all.get_future().wait();
  auto frames = written();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto inner = link.receiver.open(payloadOf(frames[i]));
    ASSERT_TRUE(inner.has_value()) << i;
    EXPECT_EQ(inner->payload, Bytes(1 + i % 7, static_cast<std::uint8_t>(i)));
  }
}

TEST_F(EstablishedLink, FramesQueuedBeforeAResetAreNeverWritten) {
  link.transport->holdNext();
  std::promise<std::optional<KZSecureSendError>> first, queued;
  link.secure.sendPlainFramedPacket(makeBytes(frame(0x30, ascii("{}"))), link.transport,
                                    [&](auto error) { first.set_value(error); });
  link.transport->waitHeld();
  link.secure.sendPlainFramedPacket(makeBytes(frame(0x30, ascii("{}"))), link.transport,
                                    [&](auto error) { queued.set_value(error); });
  link.secure.reset();
  link.transport->release();
  EXPECT_FALSE(first.get_future().get().has_value());
  const auto dropped = queued.get_future().get();
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(dropped->kind, Kind::dropped);
  EXPECT_EQ(written().size(), 1u);
}

TEST_F(EstablishedLink, TeardownIsTheLastSealedFrameAndResetsTheChannel) {
  ASSERT_FALSE(link.send(frame(0x21, Bytes(100, 1))).has_value());
  std::promise<std::optional<KZSecureSendError>> teardown, after;
  link.secure.sendTeardownAndReset(makeBytes(frame(0x31, ascii("{\"reason\":\"sender_internal_stop\"}"))),
                                   link.transport, [&](auto error) { teardown.set_value(error); });
  link.secure.sendPlainFramedPacket(makeBytes(frame(0x30, ascii("{}"))), link.transport,
                                    [&](auto error) { after.set_value(error); });
  EXPECT_FALSE(teardown.get_future().get().has_value());
  EXPECT_EQ(after.get_future().get()->kind, Kind::dropped);

  auto messages = link.transport->take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[0].final);
  EXPECT_TRUE(messages[1].final);
  ASSERT_TRUE(link.receiver.open(payloadOf(messages[0].bytes)).has_value());
  auto last = link.receiver.open(payloadOf(messages[1].bytes));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->type, 0x31);
  EXPECT_EQ(last->payload, ascii("{\"reason\":\"sender_internal_stop\"}"));
  EXPECT_EQ(link.secure.state(), KZSecureSession::State::idle);
}

TEST_F(EstablishedLink, ATeardownOfAnEarlierConnectionLeavesTheNextHandshakeAlone) {
  const auto old = link.transport;
  old->holdNext();
  std::promise<std::optional<KZSecureSendError>> held, teardown;
  link.secure.sendPlainFramedPacket(makeBytes(frame(0x30, ascii("{}"))), old,
                                    [&](auto error) { held.set_value(error); });
  old->waitHeld();
  link.secure.sendTeardownAndReset(makeBytes(frame(0x31, ascii("{\"reason\":\"sender_quit\"}"))), old,
                                   [&](auto error) { teardown.set_value(error); });
  ReceiverPeer oldReceiver = link.receiver;
  link.connect();  // the next connection's handshake starts while the old teardown still waits in the queue
  const auto handshaking = link.secure.state();
  ASSERT_NE(handshaking, KZSecureSession::State::idle);
  old->release();
  held.get_future().get();
  EXPECT_FALSE(teardown.get_future().get().has_value());
  EXPECT_EQ(link.secure.state(), handshaking);
  link.pump();
  EXPECT_EQ(link.secure.state(), KZSecureSession::State::established);

  // The old link still got its teardown, sealed with its own key and next number.
  const auto messages = old->take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[1].final);
  ASSERT_TRUE(oldReceiver.open(payloadOf(messages[0].bytes)).has_value());
  const auto last = oldReceiver.open(payloadOf(messages[1].bytes));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->payload, ascii("{\"reason\":\"sender_quit\"}"));
}

// A frame or teardown handed over for any connection but the bound one is never sealed: it takes no
// sequence number and resets nothing.
TEST_F(EstablishedLink, FramesForAnotherConnectionFailAndTakeNoNumber) {
  const auto other = std::make_shared<MemoryTransport>();
  std::promise<std::optional<KZSecureSendError>> sent, teardown;
  link.secure.sendPlainFramedPacket(makeBytes(frame(0x30, ascii("{}"))), other,
                                    [&](auto error) { sent.set_value(error); });
  link.secure.sendTeardownAndReset(makeBytes(frame(0x31, ascii("{\"reason\":\"x\"}"))), other,
                                   [&](auto error) { teardown.set_value(error); });
  const auto error = sent.get_future().get();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, Kind::dropped);
  teardown.get_future().get();
  const auto otherMessages = other->take();
  ASSERT_EQ(otherMessages.size(), 1u);
  EXPECT_TRUE(otherMessages[0].bytes.empty());  // the other connection only closes
  EXPECT_EQ(link.secure.state(), KZSecureSession::State::established);

  ASSERT_FALSE(link.send(frame(0x30, ascii("{}"))).has_value());
  const auto frames = written();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0].begin() + 5, frames[0].begin() + 13), Bytes(8, 0));
  EXPECT_TRUE(link.receiver.open(payloadOf(frames[0])).has_value());
}

TEST_F(EstablishedLink, ConnectionErrorsReachTheCaller) {
  link.transport->failWith = "Broken pipe";
  const auto error = link.send(frame(0x30, ascii("{}")));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, Kind::connection);
  EXPECT_EQ(error->text, "Broken pipe");
}

TEST_F(EstablishedLink, LargestSealablePayloadAndOneByteMore) {
  const std::size_t largest = KXMonitorProtocol::kMaxPacketLength - 26;
  Bytes big(5 + largest, 0x5a);
  big[0] = 0x04;  // L = largest + 1 = 67108839
  big[1] = 0x00;
  big[2] = 0x00;
  big[3] = 0x00;
  const std::uint32_t length = static_cast<std::uint32_t>(largest + 1);
  for (int i = 0; i < 4; ++i) big[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  big[4] = 0x22;
  ASSERT_FALSE(link.send(big).has_value());
  auto frames = written();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(KXMonitorProtocol::readBE32(frames[0], 0), KXMonitorProtocol::kMaxPacketLength);
  frames.clear();

  big.push_back(0x5a);
  for (int i = 0; i < 4; ++i) big[i] = static_cast<std::uint8_t>((length + 1) >> (24 - 8 * i));
  const auto error = link.send(big);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, Kind::dropped);
  EXPECT_TRUE(written().empty());
  // The refused frame used its sequence number: the next envelope carries 2.
  ASSERT_FALSE(link.send(frame(0x30, ascii("{}"))).has_value());
  frames = written();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][5], 2);
}

class UnestablishedSession : public ::testing::Test {
 protected:
  void SetUp() override { secure.begin(transport); }
  std::optional<KZSecureSendError> send(const Bytes& bytes) {
    std::promise<std::optional<KZSecureSendError>> done;
    secure.sendPlainFramedPacket(makeBytes(bytes), transport, [&](auto error) { done.set_value(error); });
    return done.get_future().get();
  }
  TemporaryStore temporary;
  KZSecureSession secure{temporary.store()};
  std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>();
};

TEST_F(UnestablishedSession, OnlyHandshakePacketsTravelUnsealed) {
  qv::log::clearRing();
  for (std::uint8_t type : {0x10, 0x30, 0x31, 0x05, 0x21}) {
    const auto error = send(frame(type, ascii("{}")));
    ASSERT_TRUE(error.has_value()) << int(type);
    EXPECT_EQ(error->kind, Kind::dropped);
  }
  EXPECT_TRUE(transport->take().empty());
  bool logged = false;
  for (const auto& entry : qv::log::recent()) {
    logged |= entry.message.find("sec: dropped packet type=0x30") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  for (std::uint8_t type : {0x01, 0x02, 0x03, 0x04, 0x06}) EXPECT_FALSE(send(frame(type, Bytes(3, 1))).has_value());
  auto messages = transport->take();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[4].bytes, frame(0x06, Bytes(3, 1)));
}

TEST_F(UnestablishedSession, ShortBuffersAndEnvelopesAreRefused) {
  const auto error = send(Bytes{0, 0, 0, 1});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, Kind::dropped);
  try {
    secure.decryptPayload(makeBytes(Bytes(40, 0)));
    FAIL() << "opened";
  } catch (const KZSecureError& e) {
    EXPECT_EQ(e, KZSecureError::notEstablished());
    EXPECT_STREQ(e.what(), "Encrypted transport is not established");
  }
}

TEST_F(UnestablishedSession, TeardownWithoutAChannelOnlyClosesTheConnection) {
  std::promise<std::optional<KZSecureSendError>> done;
  secure.sendTeardownAndReset(makeBytes(frame(0x31, ascii("{\"reason\":\"x\"}"))), transport,
                              [&](auto error) { done.set_value(error); });
  EXPECT_FALSE(done.get_future().get().has_value());
  auto messages = transport->take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].final);
  EXPECT_TRUE(messages[0].bytes.empty());
}

TEST(SecureSessionLifetime, DestructionWritesWhatWasHandedOver) {
  TemporaryStore temporary;
  auto transport = std::make_shared<MemoryTransport>();
  std::atomic<int> completions{0};
  {
    KZSecureSession secure(temporary.store());
    for (int i = 0; i < 20; ++i) {
      secure.sendPlainFramedPacket(makeBytes(frame(0x30, ascii("{}"))), transport, [&](auto) { ++completions; });
    }
  }
  EXPECT_EQ(completions.load(), 20);
}

}  // namespace
