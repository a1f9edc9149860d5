// The sender's secure session against the receiver's, in one process: PIN pairing with a PIN both know,
// then the paired handshake, each followed by envelopes both ways.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"
#include "secure_pair.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_session.h"
#include "tests/support/temp_folder.h"

namespace {

using interop::Bytes;
using interop::payload_of;

class SecureSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kx_sec_store_open(&receiver_store, (folder.path() / "receiver").c_str()), 0);
    kx_sec_session_init(&receiver);
    sender.begin(transport);
  }
  void TearDown() override { kx_sec_store_close(&receiver_store); }

  // Receiver hello -> sender reply -> receiver challenge; returns the receiver's result.
  int hello_and_reply(std::optional<std::string_view> pin, Bytes* challenge) {
    return interop::hello_and_reply(sender, receiver, receiver_store, pin, challenge);
  }

  // One envelope each way, checked byte for byte.
  void exchange_envelopes(const std::string& tag) {
    const std::string from_sender = "{\"senderName\":\"" + tag + "\"}";
    sender.sendPlainFramedPacket(KXMonitorProtocol::makePacket(
                                     KXMonitorPacketType::sessionHello,
                                     std::span(reinterpret_cast<const std::uint8_t*>(from_sender.data()), from_sender.size())),
                                 transport, [](std::optional<KZSecureSendError> error) { EXPECT_FALSE(error); });
    const Bytes sealed = transport->next();
    ASSERT_GT(sealed.size(), 5u);
    ASSERT_EQ(sealed[4], 0x05);
    std::uint8_t inner_type = 0;
    std::uint8_t out[256];
    std::size_t out_len = 0;
    ASSERT_EQ(kx_sec_envelope_open(&receiver, sealed.data() + 5, sealed.size() - 5, &inner_type, out, sizeof out, &out_len),
              0);
    EXPECT_EQ(inner_type, 0x10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), out_len), from_sender);

    const std::string from_receiver = "{\"panelWidth\":5120}";
    std::uint8_t frame[128];
    std::size_t frame_len = 0;
    ASSERT_EQ(kx_sec_envelope_seal(&receiver, 0x11, reinterpret_cast<const std::uint8_t*>(from_receiver.data()),
                                   from_receiver.size(), frame, sizeof frame, &frame_len),
              0);
    KXBytes envelope(frame + 5, frame + frame_len);
    const KZSecureOpenedPacket opened = sender.decryptPayload(std::move(envelope));
    ASSERT_TRUE(opened.type);
    EXPECT_EQ(*opened.type, KXMonitorPacketType::displayProfile);
    EXPECT_EQ(std::string(opened.payload.begin(), opened.payload.end()), from_receiver);
  }

  qvtest::TempFolder folder;
  kx_sec_store receiver_store;
  kx_sec_session receiver;
  KZSecureIdentityStore sender_store{folder.path() / "sender"};
  KZSecureSession sender{sender_store};
  std::shared_ptr<interop::CapturingTransport> transport = std::make_shared<interop::CapturingTransport>();
};

TEST_F(SecureSessions, PinPairingThenPairedHandshake) {
  // Mode 2: the sender types the PIN shown on the receiver.
  const std::string pin = receiver.pin;
  Bytes challenge;
  ASSERT_EQ(hello_and_reply(pin, &challenge), KX_SEC_PIN_CHALLENGE);
  const std::optional<KXBytes> confirmation = sender.handleChallenge(challenge);
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->size(), 39u);
  const Bytes confirm_payload = payload_of(*confirmation);
  bool saved = false;
  const char* reason = nullptr;
  ASSERT_EQ(kx_sec_handshake_confirm(&receiver, &receiver_store, confirm_payload.data(), confirm_payload.size(), 1000,
                                  &saved, &reason),
            KX_SEC_PAIRED_DONE);
  EXPECT_TRUE(saved);
  EXPECT_EQ(sender.state(), KZSecureSession::State::established);
  EXPECT_TRUE(sender_store.isTrusted(std::span(receiver_store.public_key, 32)));
  EXPECT_EQ(kx_sec_store_is_trusted(&receiver_store, sender_store.staticPrivateKey().publicKey().data()), 1);
  exchange_envelopes("paired by PIN");

  // Mode 1 on the next connection: both keys are trusted, no PIN.
  sender.begin(transport);
  kx_sec_session_reset(&receiver);
  ASSERT_EQ(hello_and_reply(std::nullopt, &challenge), KX_SEC_PAIRED_DONE);
  EXPECT_EQ(challenge.size(), KX_SEC_CHALLENGE_PAIRED_BYTES);
  EXPECT_FALSE(sender.handleChallenge(challenge));
  EXPECT_EQ(sender.state(), KZSecureSession::State::established);
  EXPECT_EQ(receiver.state, KX_SEC_ESTABLISHED);
  exchange_envelopes("paired");
}

TEST_F(SecureSessions, WrongPinFailsOnBothSides) {
  const std::string wrong = std::string(receiver.pin) == "111111" ? "222222" : "111111";
  Bytes challenge;
  ASSERT_EQ(hello_and_reply(wrong, &challenge), KX_SEC_PIN_CHALLENGE);
  EXPECT_ANY_THROW(sender.handleChallenge(challenge));
  EXPECT_NE(sender.state(), KZSecureSession::State::established);
  EXPECT_FALSE(sender_store.isTrusted(std::span(receiver_store.public_key, 32)));
}

}  // namespace
