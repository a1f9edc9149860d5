#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/sender/link/support/secure_test_link.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_error.h"

namespace {

using namespace secure_test;
using Status = KZSecureLinkEnding::Status;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

KZSecureLinkEnding ending(Status status, std::string detail, bool clearPin = false, bool requirePairing = false) {
  KZSecureLinkEnding e{status, std::move(detail)};
  e.clearPairingPIN = clearPin;
  e.requirePairing = requirePairing;
  return e;
}

Bytes payloadOf(const Bytes& frameBytes) { return Bytes(frameBytes.begin() + 5, frameBytes.end()); }

TEST(SecureHandshake, PairedModeWithATrustedReceiver) {
  MemoryLink link;
  link.trustEachOther();
  link.connectAndPump();

  ASSERT_EQ(link.sentToReceiver.size(), 1u);
  const Bytes& reply = link.sentToReceiver[0].bytes;
  ASSERT_EQ(reply.size(), 103u);
  EXPECT_EQ(reply[4], 0x02);
  EXPECT_EQ(reply[5], 1);
  EXPECT_EQ(reply[6], 1);
  EXPECT_EQ(Bytes(reply.begin() + 7, reply.begin() + 39), bytes(link.temporary.senderStaticPublic()));
  EXPECT_EQ(link.receiver.state(), ReceiverPeer::State::established);
  EXPECT_EQ(link.secure.state(), KZSecureSession::State::established);
  EXPECT_EQ(link.delegate.established, 1);
  EXPECT_TRUE(link.delegate.endings.empty());

  // First envelope each way carries sequence 0, and both sides open each other's.
  ASSERT_FALSE(link.send(frame(0x30, ascii("{\"seq\":1}"))).has_value());
  auto sealed = link.transport->take();
  ASSERT_EQ(sealed.size(), 1u);
  EXPECT_EQ(Bytes(sealed[0].bytes.begin() + 5, sealed[0].bytes.begin() + 13), Bytes(8, 0));
  Bytes stream = sealed[0].bytes;
  auto frames = takeFrames(stream);
  ASSERT_TRUE(link.receiver.open(frames[0].payload).has_value());
  link.deliver(link.receiver.seal(0x30, ascii("{\"seq\":1}")));
  ASSERT_EQ(link.delegate.packets.size(), 1u);
  EXPECT_EQ(link.delegate.packets[0].type, 0x30);
  EXPECT_EQ(link.delegate.packets[0].payload, ascii("{\"seq\":1}"));
}

TEST(SecureHandshake, PinPairingTrustsTheReceiverAndTheNextConnectionIsPaired) {
  MemoryLink link;
  link.delegate.pin = "123 456";
  link.connectAndPump();

  ASSERT_EQ(link.sentToReceiver.size(), 2u);
  const Bytes& reply = link.sentToReceiver[0].bytes;
  ASSERT_EQ(reply.size(), 103u);
  EXPECT_EQ(Bytes(reply.begin() + 5, reply.begin() + 7), (Bytes{1, 2}));
  const Bytes& confirm = link.sentToReceiver[1].bytes;
  ASSERT_EQ(confirm.size(), 39u);
  EXPECT_EQ(Bytes(confirm.begin(), confirm.begin() + 7), (Bytes{0, 0, 0, 35, 0x06, 1, 2}));
  EXPECT_FALSE(link.sentToReceiver[1].final);

  EXPECT_EQ(link.receiver.state(), ReceiverPeer::State::established);
  EXPECT_TRUE(link.receiver.trusts(link.temporary.senderStaticPublic()));
  EXPECT_EQ(readFile(link.temporary.folder() / "trusted_receivers.txt"),
            KZSecureCrypto::hexEncode(link.receiver.staticPublic) + "\n");
  EXPECT_EQ(link.delegate.established, 1);
  EXPECT_EQ(link.delegate.pin, "");
  ASSERT_FALSE(link.send(frame(0x10, ascii("{}"))).has_value());
  link.pump();
  ASSERT_EQ(link.receiver.received.size(), 1u);
  EXPECT_EQ(link.receiver.received[0].type, 0x10);

  // A fresh session in the same folder (a new process) pairs without a PIN.
  KZSecureIdentityStore reopened(link.temporary.folder());
  EXPECT_TRUE(reopened.isTrusted(link.receiver.staticPublic));
  link.sentToReceiver.clear();
  link.connectAndPump();
  ASSERT_EQ(link.sentToReceiver.size(), 1u);
  EXPECT_EQ(Bytes(link.sentToReceiver[0].bytes.begin() + 5, link.sentToReceiver[0].bytes.begin() + 7),
            (Bytes{1, 1}));
  EXPECT_EQ(link.secure.state(), KZSecureSession::State::established);
  EXPECT_EQ(link.delegate.established, 2);
}

TEST(SecureHandshake, WrongPinEndsWithInvalidPinClearsItAndTrustsNothing) {
  MemoryLink link;
  link.receiver.setPin("654321");
  link.delegate.pin = "123456";
  link.connectAndPump();

  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0],
            ending(Status::connectionFailed, "Incorrect 6-digit pairing PIN", true, true));
  EXPECT_EQ(link.delegate.pin, "");
  EXPECT_EQ(link.sentToReceiver.size(), 1u);  // no confirmation
  EXPECT_EQ(link.secure.state(), KZSecureSession::State::awaitPairChallenge);
  EXPECT_FALSE(std::filesystem::exists(link.temporary.folder() / "trusted_receivers.txt"));
  EXPECT_FALSE(link.temporary.store().isTrusted(link.receiver.staticPublic));
}

TEST(SecureHandshake, UntrustedReceiverWithoutPinRequiresPairingAndKeepsThePin) {
  MemoryLink link;
  link.delegate.pin = "12345";  // five digits: not a PIN
  link.connectAndPump();
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0],
            ending(Status::connectionFailed, "Pairing required — enter the 6-digit PIN shown on Receiver", false, true));
  EXPECT_EQ(link.delegate.pin, "12345");
  EXPECT_TRUE(link.sentToReceiver.empty());
}

TEST(SecureHandshake, ReceiverRejectsFollowTheReasonTable) {
  struct Case {
    const char* name;
    std::function<void(MemoryLink&)> arrange;
    KZSecureLinkEnding expected;
    std::string pinAfter;
  };
  const std::vector<Case> cases = {
      {"rate_limited", [](MemoryLink& l) { l.receiver.lockOut(); },
       ending(Status::connectionFailed, "Receiver rejected connection (rate_limited)", true, true), ""},
      {"pairing_required", [](MemoryLink& l) { l.temporary.store().trust(l.receiver.staticPublic); l.delegate.pin = "12"; },
       ending(Status::connectionFailed, "Receiver rejected connection (pairing_required)", false, true), "12"},
  };
  for (const auto& c : cases) {
    MemoryLink link;
    link.delegate.pin = "123456";
    c.arrange(link);
    link.connectAndPump();
    ASSERT_EQ(link.receiver.rejectsSent.size(), 1u) << c.name;
    ASSERT_EQ(link.delegate.endings.size(), 1u) << c.name;
    EXPECT_EQ(link.delegate.endings[0], c.expected) << c.name;
    EXPECT_EQ(link.delegate.pin, c.pinAfter) << c.name;
  }
}

TEST(SecureHandshake, RejectPayloadsThatAreNotSpecial) {
  const std::vector<std::pair<std::string, KZSecureLinkEnding>> cases = {
      {"not json", ending(Status::connectionFailed, "Receiver rejected connection (auth_failed)")},
      {"{\"reason\":\"\"}", ending(Status::connectionFailed, "Receiver rejected connection ()")},
      {"{\"reason\":\"auth_failed\"}", ending(Status::connectionFailed, "Receiver rejected connection (auth_failed)")},
      {"{\"reason\":7}", ending(Status::connectionFailed, "Receiver rejected connection (auth_failed)")},
      {"{\"reason\":\"invalid_pin\",\"x\":1}",
       ending(Status::connectionFailed, "Receiver rejected connection (invalid_pin)", true, true)},
  };
  for (const auto& [payload, expected] : cases) {
    MemoryLink link;
    link.delegate.pin = "123456";
    link.transport = std::make_shared<MemoryTransport>();
    link.loop.begin(link.transport);
    link.deliver(frame(0x04, ascii(payload)));
    ASSERT_EQ(link.delegate.endings.size(), 1u) << payload;
    EXPECT_EQ(link.delegate.endings[0], expected) << payload;
    EXPECT_EQ(link.delegate.pin, expected.clearPairingPIN ? "" : "123456") << payload;
  }
}

TEST(SecureHandshake, LowOrderPointsFailAuthentication) {
  const Bytes zero(32, 0);
  Bytes orderEight = KZSecureCrypto::hexDecode("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b880").value();
  struct Case {
    const char* name;
    bool paired;
    std::function<void(Bytes&)> mutateHello;
    std::function<void(Bytes&)> mutateChallenge;
    std::string expectedDetail;
  };
  const std::vector<Case> cases = {
      {"receiver key zero", true, [&](Bytes& p) { std::copy(zero.begin(), zero.end(), p.begin() + 2); }, nullptr,
       "Peer authentication failed"},
      {"paired Er of order 8, top bit set", true, nullptr,
       [&](Bytes& p) { std::copy(orderEight.begin(), orderEight.end(), p.begin() + 2); }, "Peer authentication failed"},
      {"pairing Yb zero", false, nullptr, [&](Bytes& p) { std::copy(zero.begin(), zero.end(), p.begin() + 2); },
       "Peer authentication failed"},
      {"pairing Er zero", false, nullptr, [&](Bytes& p) { std::copy(zero.begin(), zero.end(), p.begin() + 34); },
       "Peer authentication failed"},
  };
  for (const auto& c : cases) {
    MemoryLink link;
    if (c.paired) link.trustEachOther();
    else link.delegate.pin = "123456";
    link.receiver.mutateHello = c.mutateHello;
    link.receiver.mutateChallenge = c.mutateChallenge;
    link.connectAndPump();
    ASSERT_EQ(link.delegate.endings.size(), 1u) << c.name;
    EXPECT_EQ(link.delegate.endings[0], ending(Status::connectionFailed, c.expectedDetail)) << c.name;
    EXPECT_NE(link.secure.state(), KZSecureSession::State::established) << c.name;
  }
}

TEST(SecureHandshake, HelloThatPresentsTheSendersOwnKeyFails) {
  MemoryLink link;
  const Bytes own = bytes(link.temporary.senderStaticPublic());
  link.receiver.mutateHello = [&](Bytes& p) { std::copy(own.begin(), own.end(), p.begin() + 2); };
  link.delegate.pin = "123456";
  link.connectAndPump();
  ASSERT_EQ(link.delegate.endings.size(), 1u);
  EXPECT_EQ(link.delegate.endings[0].detail, "Peer authentication failed");
}

// Direct calls: the packet checks of the hello and the challenge.
class SecureHandshakeCalls : public ::testing::Test {
 protected:
  Bytes helloPayload() { return payloadOf(receiver.hello()); }
  KZSecureError helloError(const Bytes& hello, std::optional<std::string_view> pin) {
    try {
      secure.handleHello(hello, pin);
    } catch (const KZSecureError& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    return KZSecureError::unexpectedState();
  }
  KZSecureError challengeError(const Bytes& challenge) {
    try {
      secure.handleChallenge(challenge);
    } catch (const KZSecureError& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    return KZSecureError::unexpectedState();
  }

  TemporaryStore temporary;
  KZSecureSession secure{temporary.store()};
  ReceiverPeer receiver;
};

TEST_F(SecureHandshakeCalls, HelloChecks) {
  Bytes hello = helloPayload();
  Bytes shorter(hello.begin(), hello.end() - 1);
  Bytes longer = hello;
  longer.push_back(0);
  Bytes version2 = hello;
  version2[0] = 2;
  EXPECT_EQ(helloError(shorter, "123456"), KZSecureError::invalidPacketLength());
  EXPECT_EQ(helloError(longer, "123456"), KZSecureError::invalidPacketLength());
  EXPECT_EQ(helloError(version2, "123456"), KZSecureError::unsupportedVersion(2));
  const std::string receiverHex = KZSecureCrypto::hexEncode(receiver.staticPublic);
  EXPECT_EQ(helloError(hello, "12345"), KZSecureError::pairingRequired(receiverHex));
  EXPECT_EQ(helloError(hello, "1234567"), KZSecureError::pairingRequired(receiverHex));
  EXPECT_EQ(helloError(hello, std::nullopt), KZSecureError::pairingRequired(receiverHex));
  EXPECT_EQ(secure.state(), KZSecureSession::State::idle);

  // Bytes 1 and 50-57 are not read; a 6-digit PIN wins over trust.
  temporary.store().trust(receiver.staticPublic);
  Bytes odd = hello;
  odd[1] = 0xee;
  std::fill(odd.begin() + 50, odd.end(), 0xab);
  const KXBytes reply = secure.handleHello(odd, "12-34-56");
  ASSERT_EQ(reply.size(), 103u);
  EXPECT_EQ(reply[6], 2);
  EXPECT_EQ(secure.state(), KZSecureSession::State::awaitPairChallenge);
  EXPECT_EQ(helloError(hello, "123456"), KZSecureError::unexpectedState());
  EXPECT_EQ(secure.state(), KZSecureSession::State::awaitPairChallenge);
}

TEST_F(SecureHandshakeCalls, ChallengeChecksLeaveTheStateAsItWas) {
  EXPECT_EQ(challengeError(Bytes{1, 1}), KZSecureError::unexpectedState());
  EXPECT_EQ(challengeError(Bytes{1}), KZSecureError::invalidPacketLength());
  EXPECT_EQ(challengeError(Bytes(66, 2)), KZSecureError::unsupportedVersion(2));

  secure.handleHello(helloPayload(), "123456");
  Bytes modeOne(66, 9);
  modeOne[0] = 1;
  modeOne[1] = 1;
  Bytes short2(97, 9);
  short2[0] = 1;
  short2[1] = 2;
  Bytes mode3(98, 9);
  mode3[0] = 1;
  mode3[1] = 3;
  for (const Bytes& challenge : {modeOne, short2, mode3}) {
    EXPECT_EQ(challengeError(challenge), KZSecureError::invalidPacketLength()) << challenge.size();
    EXPECT_EQ(secure.state(), KZSecureSession::State::awaitPairChallenge);
  }
}

TEST_F(SecureHandshakeCalls, SecondHelloOnAnEstablishedChannelChangesNothing) {
  temporary.store().trust(receiver.staticPublic);
  receiver.trustSender(temporary.senderStaticPublic());
  const Bytes hello = helloPayload();
  const KXBytes reply = secure.handleHello(hello, std::nullopt);
  auto answers = receiver.handle({0x02, Bytes(reply.begin() + 5, reply.end())});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(secure.handleChallenge(payloadOf(answers[0])).has_value());
  EXPECT_EQ(helloError(hello, std::nullopt), KZSecureError::unexpectedState());
  EXPECT_EQ(secure.state(), KZSecureSession::State::established);
  const Bytes envelope = receiver.seal(0x30, ascii("{}"));
  EXPECT_EQ(secure.decryptPayload(makeBytes(payloadOf(envelope))).type, KXMonitorPacketType::heartbeat);
}

TEST_F(SecureHandshakeCalls, ANewlyPairedReceiverThatCannotBeStoredIsNotPaired) {
  std::filesystem::create_directories(temporary.folder() / "trusted_receivers.txt");
  const KXBytes reply = secure.handleHello(helloPayload(), "123456");
  auto answers = receiver.handle({0x02, Bytes(reply.begin() + 5, reply.end())});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_THROW(secure.handleChallenge(payloadOf(answers[0])), std::system_error);
  EXPECT_EQ(secure.state(), KZSecureSession::State::awaitPairChallenge);
  EXPECT_FALSE(temporary.store().isTrusted(receiver.staticPublic));
}

}  // namespace
