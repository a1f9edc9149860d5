// The receiver's handshake, PIN pairing, lockout and envelopes, driven by the sender's own secure library.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"
#include "sender_peer.h"
#include "tests/support/temp_folder.h"

namespace {

using qvtest::Bytes;
using qvtest::SenderPeer;

class SecSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kx_sec_store_open(&store, (folder.path() / "sec").c_str()), 0);
    kx_sec_session_init(&session);
  }
  void TearDown() override { kx_sec_store_close(&store); }

  Bytes hello(const char* receiver_id = "") {
    Bytes out(KX_SEC_HELLO_BYTES);
    EXPECT_EQ(kx_sec_handshake_hello(&session, &store, receiver_id, out.data()), 0);
    return out;
  }

  // Runs hello and reply; returns the code and the challenge.
  int auth(SenderPeer& sender, const std::string& pin, Bytes* challenge, const char** reason = nullptr) {
    const Bytes reply = sender.reply(hello(), pin);
    std::uint8_t out[KX_SEC_CHALLENGE_PIN_BYTES];
    std::size_t out_len = 0;
    const char* why = nullptr;
    const int rc = kx_sec_handshake_reply(&session, &store, reply.data(), reply.size(), now, out, sizeof out, &out_len, &why);
    if (challenge != nullptr) challenge->assign(out, out + (rc > 0 ? out_len : 0));
    if (reason != nullptr) *reason = why;
    return rc;
  }

  int confirm(const Bytes& confirmation, bool* saved = nullptr, const char** reason = nullptr) {
    bool trust_saved = false;
    const char* why = nullptr;
    const int rc =
        kx_sec_handshake_confirm(&session, &store, confirmation.data(), confirmation.size(), now, &trust_saved, &why);
    if (saved != nullptr) *saved = trust_saved;
    if (reason != nullptr) *reason = why;
    return rc;
  }

  // A full PIN pairing of `sender`; true when established.
  bool pair(SenderPeer& sender) {
    Bytes challenge, confirmation;
    if (auth(sender, session.pin, &challenge) != KX_SEC_PIN_CHALLENGE) return false;
    if (!sender.challenge(challenge, &confirmation)) return false;
    return confirm(confirmation) == KX_SEC_PAIRED_DONE;
  }

  qvtest::TempFolder folder;
  kx_sec_store store;
  kx_sec_session session;
  std::uint64_t now = 1000000;
};

TEST_F(SecSession, HelloCarriesFreshNonceAndReceiverIdDigest) {
  const Bytes first = hello("0F8FAD5B-D9CB-469F-A165-70867728950E");
  const Bytes second = hello("");
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 1);
  EXPECT_EQ(0, std::memcmp(first.data() + 2, store.public_key, 32));
  EXPECT_NE(Bytes(first.begin() + 34, first.begin() + 50), Bytes(second.begin() + 34, second.begin() + 50));
  std::uint8_t digest[32];
  const char* id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(id), std::strlen(id));
  EXPECT_EQ(Bytes(first.begin() + 50, first.end()), Bytes(digest, digest + 8));
  crypto_hash_sha256(digest, nullptr, 0);
  EXPECT_EQ(Bytes(second.begin() + 50, second.end()), Bytes(digest, digest + 8));
  EXPECT_EQ(session.state, KX_SEC_HELLO_SENT);
}

TEST_F(SecSession, UntrustedSenderNeedsPairingThenConnectsPaired) {
  SenderPeer sender;
  const char* reason = nullptr;
  EXPECT_EQ(auth(sender, "", nullptr, &reason), KX_SEC_NOT_TRUSTED);
  EXPECT_STREQ(reason, "pairing_required");

  const std::string pin_before = session.pin;
  ASSERT_TRUE(pair(sender));
  EXPECT_EQ(session.state, KX_SEC_ESTABLISHED);
  EXPECT_NE(std::string(session.pin), pin_before) << "a successful pairing draws a new PIN";
  EXPECT_EQ(kx_sec_store_is_trusted(&store, sender.public_key()), 1);

  kx_sec_session_reset(&session);
  Bytes challenge;
  ASSERT_EQ(auth(sender, "", &challenge), KX_SEC_PAIRED_DONE);
  EXPECT_EQ(challenge.size(), KX_SEC_CHALLENGE_PAIRED_BYTES);
  EXPECT_TRUE(sender.challenge(challenge, nullptr));
  EXPECT_EQ(session.state, KX_SEC_ESTABLISHED);
  EXPECT_EQ(session.send_seq, 0u);
  EXPECT_EQ(session.recv_seq, 0u);
}

TEST_F(SecSession, RefusesOwnKeyLowOrderKeysAndMalformedReplies) {
  // A reply that carries the receiver's own key as the sender's: the real sender refuses to make one.
  SenderPeer sender;
  Bytes own = sender.reply(hello(), session.pin);
  std::memcpy(own.data() + 2, store.public_key, 32);
  std::uint8_t out[98];
  std::size_t out_len = 0;
  const char* reason = nullptr;
  EXPECT_EQ(kx_sec_handshake_reply(&session, &store, own.data(), own.size(), now, out, sizeof out, &out_len, &reason),
            KX_SEC_AUTH_FAILED);
  EXPECT_STREQ(reason, "auth_failed");

  Bytes reply = sender.reply(hello(), "");
  std::memset(reply.data() + 2, 0, 32);
  reply[2] = 1;
  reply[33] = 0x80;  // u = 1 with bit 255 set
  EXPECT_EQ(kx_sec_handshake_reply(&session, &store, reply.data(), reply.size(), now, out, sizeof out, &out_len, &reason),
            KX_SEC_AUTH_FAILED);

  const std::size_t lengths[] = {97, 99};
  for (const std::size_t len : lengths) {
    Bytes bad = sender.reply(hello(), "");
    bad.resize(len);
    EXPECT_EQ(kx_sec_handshake_reply(&session, &store, bad.data(), bad.size(), now, out, sizeof out, &out_len, &reason),
              KX_SEC_MALFORMED)
        << len;
  }
  Bytes bad_mode = sender.reply(hello(), "");
  bad_mode[1] = 3;
  EXPECT_EQ(kx_sec_handshake_reply(&session, &store, bad_mode.data(), 98, now, out, sizeof out, &out_len, &reason),
            KX_SEC_MALFORMED);
  EXPECT_STREQ(reason, "auth_failed");
}

TEST_F(SecSession, ModeOneWithWrongMacFails) {
  SenderPeer sender;
  ASSERT_TRUE(pair(sender));
  kx_sec_session_reset(&session);
  Bytes reply = sender.reply(hello(), "");
  reply[97] ^= 1;
  std::uint8_t out[98];
  std::size_t out_len = 0;
  const char* reason = nullptr;
  EXPECT_EQ(kx_sec_handshake_reply(&session, &store, reply.data(), reply.size(), now, out, sizeof out, &out_len, &reason),
            KX_SEC_AUTH_FAILED);
  EXPECT_NE(session.state, KX_SEC_ESTABLISHED);
}

TEST_F(SecSession, FourthPinReplyStartsLockoutThatDoublesUpToFifteenMinutes) {
  SenderPeer sender;
  const std::uint64_t expected_ms[] = {5000, 10000, 20000, 40000, 80000, 160000, 320000, 640000, 900000, 900000};
  for (const std::uint64_t duration : expected_ms) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(auth(sender, "000000", nullptr), KX_SEC_PIN_CHALLENGE) << "reply " << i;
    const std::string pin_before = session.pin;
    const char* reason = nullptr;
    EXPECT_EQ(auth(sender, "000000", nullptr, &reason), KX_SEC_RATE_LIMITED);
    EXPECT_STREQ(reason, "rate_limited");
    EXPECT_EQ(session.lockout_end_ms, now + duration);
    EXPECT_NE(std::string(session.pin), pin_before) << "a lockout draws a new PIN";

    // Replies during the lockout are refused without lengthening it.
    now += duration - 1;
    EXPECT_EQ(auth(sender, session.pin, nullptr), KX_SEC_RATE_LIMITED);
    EXPECT_EQ(session.lockout_end_ms, now + 1);
    now += 1;
  }

  // A successful pairing resets the ladder.
  ASSERT_TRUE(pair(sender));
  EXPECT_EQ(session.lockout_level, 0u);
  EXPECT_EQ(session.lockout_end_ms, 0u);
}

TEST_F(SecSession, WrongConfirmationKeepsPinTwiceThenLocksOut) {
  SenderPeer sender;
  const std::string pin = session.pin;
  for (int failure = 1; failure <= 3; ++failure) {
    Bytes challenge, confirmation;
    ASSERT_EQ(auth(sender, pin, &challenge), KX_SEC_PIN_CHALLENGE);
    ASSERT_TRUE(sender.challenge(challenge, &confirmation));
    confirmation[10] ^= 0x40;
    const char* reason = nullptr;
    const int rc = confirm(confirmation, nullptr, &reason);
    if (failure < 3) {
      EXPECT_EQ(rc, KX_SEC_PIN_FAILED) << failure;
      EXPECT_STREQ(reason, "invalid_pin");
      EXPECT_EQ(std::string(session.pin), pin);
    } else {
      EXPECT_EQ(rc, KX_SEC_RATE_LIMITED);
      EXPECT_STREQ(reason, "rate_limited");
      EXPECT_NE(std::string(session.pin), pin);
      EXPECT_EQ(session.lockout_end_ms, now + 5000);
    }
    kx_sec_session_reset(&session);  // each failure ends the connection; the counters carry over
  }
  EXPECT_EQ(kx_sec_store_is_trusted(&store, sender.public_key()), 0);
}

TEST_F(SecSession, ConfirmationOutOfStateIsInvalidPin) {
  hello();
  const Bytes confirmation(34, 0);
  const char* reason = nullptr;
  EXPECT_EQ(confirm(confirmation, nullptr, &reason), KX_SEC_MALFORMED);
  EXPECT_STREQ(reason, "invalid_pin");
}

TEST_F(SecSession, PairingWhoseTrustListCannotBeSavedIsReported) {
  // A folder in place of the trust file makes the rename fail.
  std::filesystem::create_directory(folder.path() / "sec" / KX_SEC_TRUST_FILE);
  SenderPeer sender;
  Bytes challenge, confirmation;
  ASSERT_EQ(auth(sender, session.pin, &challenge), KX_SEC_PIN_CHALLENGE);
  ASSERT_TRUE(sender.challenge(challenge, &confirmation));
  bool saved = true;
  EXPECT_EQ(confirm(confirmation, &saved), KX_SEC_PAIRED_DONE);
  EXPECT_FALSE(saved);
  EXPECT_EQ(kx_sec_store_is_trusted(&store, sender.public_key()), 1) << "trusted for this run";
}

TEST_F(SecSession, EnvelopesRoundTripAndRefuseReplayTamperAndSkips) {
  SenderPeer sender;
  ASSERT_TRUE(pair(sender));

  // Receiver to sender.
  std::uint8_t frame[64];
  std::size_t frame_len = 0;
  ASSERT_EQ(kx_sec_envelope_seal(&session, 0x30, reinterpret_cast<const std::uint8_t*>("{}"), 2, frame, sizeof frame,
                                 &frame_len),
            0);
  EXPECT_EQ(frame_len, 32u);
  EXPECT_EQ(frame[3], 28);  // L = payload + 26
  EXPECT_EQ(frame[4], 0x05);
  std::uint8_t type = 0;
  Bytes inner;
  ASSERT_TRUE(sender.open(Bytes(frame + 5, frame + frame_len), &type, &inner));
  EXPECT_EQ(type, 0x30);
  EXPECT_EQ(std::string(inner.begin(), inner.end()), "{}");

  // Sender to receiver: the first carries number 0; a replay, a tampered copy and a skip are refused.
  const Bytes first = sender.seal(0x30, std::string("beat"));
  const Bytes env(first.begin() + 5, first.end());
  std::uint8_t out[64];
  std::size_t out_len = 0;
  ASSERT_EQ(kx_sec_envelope_open(&session, env.data(), env.size(), &type, out, sizeof out, &out_len), 0);
  EXPECT_EQ(type, 0x30);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), out_len), "beat");
  EXPECT_EQ(out[out_len], 0) << "the payload is NUL-terminated";
  EXPECT_EQ(kx_sec_envelope_open(&session, env.data(), env.size(), &type, out, sizeof out, &out_len), -1) << "replay";

  Bytes second(sender.seal(0x30, std::string("beat")));
  Bytes tampered(second.begin() + 5, second.end());
  tampered[12] ^= 1;
  EXPECT_EQ(kx_sec_envelope_open(&session, tampered.data(), tampered.size(), &type, out, sizeof out, &out_len), -1);
  EXPECT_EQ(session.recv_seq, 1u) << "a failure leaves the counter";

  sender.seal(0x30, std::string("lost"));
  const Bytes skipped = sender.seal(0x30, std::string("beat"));
  EXPECT_EQ(kx_sec_envelope_open(&session, skipped.data() + 5, skipped.size() - 5, &type, out, sizeof out, &out_len),
            -1);
  EXPECT_EQ(kx_sec_envelope_open(&session, second.data() + 5, second.size() - 5, &type, out, sizeof out, &out_len), 0);
}

TEST_F(SecSession, PairingPinMustBeSixDigits) {
  EXPECT_EQ(kx_sec_session_set_pairing_pin(&session, "12345"), -1);
  EXPECT_EQ(kx_sec_session_set_pairing_pin(&session, "1234567"), -1);
  EXPECT_EQ(kx_sec_session_set_pairing_pin(&session, "12a456"), -1);
  session.pin_replies = 2;
  EXPECT_EQ(kx_sec_session_set_pairing_pin(&session, "654321"), 0);
  EXPECT_STREQ(session.pin, "654321");
  EXPECT_EQ(session.pin_replies, 0u);
}

}  // namespace
