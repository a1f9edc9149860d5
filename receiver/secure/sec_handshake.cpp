#include "receiver/secure/sec_handshake.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "receiver/log/log.h"
#include "receiver/secure/sec_crypto.h"

namespace {

constexpr std::uint8_t kHelloKind = 1;
constexpr std::uint8_t kModePaired = 1;
constexpr std::uint8_t kModePin = 2;
constexpr std::size_t kReceiverIdHashBytes = KX_SEC_HELLO_LAYOUT.receiver_id_hash.size;
constexpr std::size_t kTrafficKeyBytes = 3 * KX_SEC_KEY_BYTES;

// Secrets of a paired reply: dhSS || dhES || dhSE || dhEE, the pre-key, er and the traffic keys.
struct paired_secrets {
  std::uint8_t ikm[4 * KX_SEC_KEY_BYTES];
  std::uint8_t prekey[KX_SEC_KEY_BYTES];
  std::uint8_t er[KX_SEC_KEY_BYTES];
  std::uint8_t okm[kTrafficKeyBytes];
};

// Secrets of a PIN reply: the generator, yb, K || dhSS || dhEE, er and the traffic keys.
struct pin_secrets {
  std::uint8_t g[KX_SEC_KEY_BYTES];
  std::uint8_t yb_scalar[KX_SEC_KEY_BYTES];
  std::uint8_t ikm[3 * KX_SEC_KEY_BYTES];
  std::uint8_t er[KX_SEC_KEY_BYTES];
  std::uint8_t okm[kTrafficKeyBytes];
};

const std::uint8_t* label_bytes(std::string_view label) { return reinterpret_cast<const std::uint8_t*>(label.data()); }

int hkdf(const kx_sec_session* s, const std::uint8_t* ikm, std::size_t ikm_len, std::string_view info,
         std::uint8_t* out, std::size_t out_len) {
  return kx_sec_crypto_hkdf_sha256(s->nonce, KX_SEC_NONCE_BYTES, ikm, ikm_len, label_bytes(info), info.size(), out, out_len);
}

// The three derived keys, in wire order: receive (sender to receiver), send, MAC.
void split_keys(kx_sec_session* s, const std::uint8_t okm[kTrafficKeyBytes]) {
  std::memcpy(s->recv_key, okm, KX_SEC_KEY_BYTES);
  std::memcpy(s->send_key, okm + KX_SEC_KEY_BYTES, KX_SEC_KEY_BYTES);
  std::memcpy(s->mac_key, okm + 2 * KX_SEC_KEY_BYTES, KX_SEC_KEY_BYTES);
}

// A fresh ephemeral pair: the private half in `er`, the public half kept in the session.
void draw_receiver_ephemeral(kx_sec_session* s, std::uint8_t er[KX_SEC_KEY_BYTES]) {
  randombytes_buf(er, KX_SEC_KEY_BYTES);
  kx_sec_crypto_x25519_base(s->receiver_ephemeral, er);
}

bool sender_static_acceptable(const kx_sec_store* store, const std::uint8_t key[KX_SEC_KEY_BYTES]) {
  return !kx_sec_crypto_is_low_order_x25519(key) && sodium_memcmp(key, store->public_key, KX_SEC_KEY_BYTES) != 0;
}

void put_header(std::uint8_t* out, std::uint8_t mode) {
  out[KX_SEC_VERSION_FIELD.at] = KX_SEC_PROTOCOL_VERSION;
  out[KX_SEC_MODE_FIELD.at] = mode;
}

// The fields both paired MACs cover; the sender's ends before the receiver's ephemeral key.
void fill_paired_transcript(std::uint8_t* t, const kx_sec_session* s, const kx_sec_store* store,
                            const std::uint8_t* ss, const std::uint8_t* es) {
  constexpr const kx_sec_paired_transcript_layout& at = KX_SEC_PAIRED_TRANSCRIPT_LAYOUT;
  kx_sec_field_put(t, at.label, kx_sec_sender_auth_label.data());
  kx_sec_field_put(t, at.nonce, s->nonce);
  kx_sec_field_put(t, at.sender_static, ss);
  kx_sec_field_put(t, at.receiver_static, store->public_key);
  kx_sec_field_put(t, at.sender_ephemeral, es);
}

// Mode 1: both sides already trust each other's static keys.
int handle_paired(kx_sec_session* s, const kx_sec_store* store, const std::uint8_t* reply, std::uint8_t* out,
                  std::size_t* out_len, const char** reason) {
  constexpr const kx_sec_paired_reply_layout& in = KX_SEC_PAIRED_REPLY_LAYOUT;
  const std::uint8_t* ss = kx_sec_field_in(reply, in.sender_static);
  const std::uint8_t* es = kx_sec_field_in(reply, in.sender_ephemeral);
  if (!sender_static_acceptable(store, ss) || kx_sec_crypto_is_low_order_x25519(es)) return KX_SEC_AUTH_FAILED;
  if (!kx_sec_store_is_trusted(store, ss)) {
    *reason = KX_SEC_REASON_PAIRING_REQUIRED;
    return KX_SEC_NOT_TRUSTED;
  }

  kx_sec_scratch<paired_secrets> k;
  std::uint8_t* const dh_ss = k.ikm;
  std::uint8_t* const dh_es = k.ikm + KX_SEC_KEY_BYTES;
  std::uint8_t* const dh_se = k.ikm + 2 * KX_SEC_KEY_BYTES;
  std::uint8_t* const dh_ee = k.ikm + 3 * KX_SEC_KEY_BYTES;
  if (kx_sec_crypto_x25519(dh_ss, store->private_key, ss) != 0 || kx_sec_crypto_x25519(dh_es, store->private_key, es) != 0)
    return KX_SEC_AUTH_FAILED;
  if (hkdf(s, k.ikm, 2 * KX_SEC_KEY_BYTES, kx_sec_prekey_info, k.prekey, sizeof k.prekey) != 0)
    return KX_SEC_AUTH_FAILED;

  constexpr const kx_sec_paired_transcript_layout& t = KX_SEC_PAIRED_TRANSCRIPT_LAYOUT;
  std::uint8_t transcript[t.receiver_bytes];
  fill_paired_transcript(transcript, s, store, ss, es);
  std::uint8_t expected[KX_SEC_MAC_BYTES];
  hmac_sha256(k.prekey, sizeof k.prekey, transcript, t.sender_bytes, expected);
  if (sodium_memcmp(expected, kx_sec_field_in(reply, in.mac), KX_SEC_MAC_BYTES) != 0) return KX_SEC_AUTH_FAILED;

  draw_receiver_ephemeral(s, k.er);
  if (kx_sec_crypto_x25519(dh_se, k.er, ss) != 0 || kx_sec_crypto_x25519(dh_ee, k.er, es) != 0) return KX_SEC_AUTH_FAILED;
  if (hkdf(s, k.ikm, sizeof k.ikm, kx_sec_session_info, k.okm, sizeof k.okm) != 0) return KX_SEC_AUTH_FAILED;
  split_keys(s, k.okm);

  kx_sec_field_put(transcript, t.label, kx_sec_session_receiver_label.data());
  kx_sec_field_put(transcript, t.receiver_ephemeral, s->receiver_ephemeral);
  constexpr const kx_sec_paired_challenge_layout& msg = KX_SEC_PAIRED_CHALLENGE_LAYOUT;
  put_header(out, kModePaired);
  kx_sec_field_put(out, msg.receiver_ephemeral, s->receiver_ephemeral);
  hmac_sha256(s->mac_key, KX_SEC_KEY_BYTES, transcript, t.receiver_bytes, out + msg.mac.at);
  *out_len = msg.bytes;

  std::memcpy(s->sender_static, ss, KX_SEC_KEY_BYTES);
  std::memcpy(s->sender_ephemeral, es, KX_SEC_KEY_BYTES);
  s->send_seq = 0;
  s->recv_seq = 0;
  s->state = KX_SEC_ESTABLISHED;
  return KX_SEC_PAIRED_DONE;
}

// Mode 2: the sender proves knowledge of the PIN shown on this screen.
int handle_pin(kx_sec_session* s, const kx_sec_store* store, const std::uint8_t* reply, std::uint64_t now_ms,
               std::uint8_t* out, std::size_t* out_len, const char** reason) {
  constexpr const kx_sec_pin_reply_layout& in = KX_SEC_PIN_REPLY_LAYOUT;
  const std::uint8_t* ss = kx_sec_field_in(reply, in.sender_static);
  const std::uint8_t* ya = kx_sec_field_in(reply, in.ya);
  const std::uint8_t* es = kx_sec_field_in(reply, in.sender_ephemeral);
  if (!sender_static_acceptable(store, ss) || kx_sec_crypto_is_low_order_x25519(ya) || kx_sec_crypto_is_low_order_x25519(es))
    return KX_SEC_AUTH_FAILED;
  if (kx_sec_session_lockout_remaining_ms(s, now_ms) > 0) {
    *reason = KX_SEC_REASON_RATE_LIMITED;
    return KX_SEC_RATE_LIMITED;
  }
  if (s->pin_replies >= KX_SEC_MAX_PIN_REPLIES) {
    kx_sec_session_lock_out(s, now_ms);
    *reason = KX_SEC_REASON_RATE_LIMITED;
    return KX_SEC_RATE_LIMITED;
  }
  ++s->pin_replies;

  kx_sec_scratch<pin_secrets> k;
  std::uint8_t* const shared_k = k.ikm;
  std::uint8_t* const dh_ss = k.ikm + KX_SEC_KEY_BYTES;
  std::uint8_t* const dh_ee = k.ikm + 2 * KX_SEC_KEY_BYTES;
  kx_sec_crypto_cpace_generator(s->nonce, s->pin, k.g);
  if (kx_sec_crypto_is_low_order_x25519(k.g)) return KX_SEC_PIN_FAILED;
  randombytes_buf(k.yb_scalar, sizeof k.yb_scalar);
  if (kx_sec_crypto_x25519(s->yb, k.yb_scalar, k.g) != 0 || kx_sec_crypto_x25519(shared_k, k.yb_scalar, ya) != 0)
    return KX_SEC_PIN_FAILED;

  draw_receiver_ephemeral(s, k.er);
  if (kx_sec_crypto_x25519(dh_ss, store->private_key, ss) != 0 || kx_sec_crypto_x25519(dh_ee, k.er, es) != 0)
    return KX_SEC_AUTH_FAILED;
  if (hkdf(s, k.ikm, sizeof k.ikm, kx_sec_pairing_info, k.okm, sizeof k.okm) != 0) return KX_SEC_AUTH_FAILED;
  split_keys(s, k.okm);

  constexpr const kx_sec_pairing_transcript_layout& t = KX_SEC_PAIRING_TRANSCRIPT_LAYOUT;
  std::uint8_t transcript[t.bytes];
  kx_sec_field_put(transcript, t.nonce, s->nonce);
  kx_sec_field_put(transcript, t.sender_static, ss);
  kx_sec_field_put(transcript, t.receiver_static, store->public_key);
  kx_sec_field_put(transcript, t.ya, ya);
  kx_sec_field_put(transcript, t.yb, s->yb);
  kx_sec_field_put(transcript, t.sender_ephemeral, es);
  kx_sec_field_put(transcript, t.receiver_ephemeral, s->receiver_ephemeral);

  constexpr const kx_sec_pin_challenge_layout& msg = KX_SEC_PIN_CHALLENGE_LAYOUT;
  put_header(out, kModePin);
  kx_sec_field_put(out, msg.yb, s->yb);
  kx_sec_field_put(out, msg.receiver_ephemeral, s->receiver_ephemeral);
  kx_sec_field_put(transcript, t.label, kx_sec_pairing_receiver_label.data());
  hmac_sha256(s->mac_key, KX_SEC_KEY_BYTES, transcript, t.bytes, out + msg.mac.at);
  kx_sec_field_put(transcript, t.label, kx_sec_pairing_confirm_label.data());
  hmac_sha256(s->mac_key, KX_SEC_KEY_BYTES, transcript, t.bytes, s->expected_confirm);
  *out_len = msg.bytes;

  std::memcpy(s->sender_static, ss, KX_SEC_KEY_BYTES);
  std::memcpy(s->ya, ya, KX_SEC_KEY_BYTES);
  std::memcpy(s->sender_ephemeral, es, KX_SEC_KEY_BYTES);
  s->state = KX_SEC_AWAIT_CONFIRM;
  return KX_SEC_PIN_CHALLENGE;
}

bool header_is(const std::uint8_t* message, std::uint8_t version, std::uint8_t mode) {
  return message[KX_SEC_VERSION_FIELD.at] == version && message[KX_SEC_MODE_FIELD.at] == mode;
}

}  // namespace

int kx_sec_handshake_hello(kx_sec_session* session, const kx_sec_store* store, const char* receiver_id,
                           std::uint8_t out[KX_SEC_HELLO_BYTES]) {
  if (session == nullptr || store == nullptr || out == nullptr) return -1;
  kx_sec_session_reset(session);
  randombytes_buf(session->nonce, sizeof session->nonce);
  const char* id = receiver_id != nullptr ? receiver_id : "";
  std::uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(id), std::strlen(id));
  static_assert(kReceiverIdHashBytes <= sizeof digest);
  put_header(out, kHelloKind);
  kx_sec_field_put(out, KX_SEC_HELLO_LAYOUT.receiver_static, store->public_key);
  kx_sec_field_put(out, KX_SEC_HELLO_LAYOUT.nonce, session->nonce);
  kx_sec_field_put(out, KX_SEC_HELLO_LAYOUT.receiver_id_hash, digest);
  session->state = KX_SEC_HELLO_SENT;
  return 0;
}

int kx_sec_handshake_reply(kx_sec_session* session, const kx_sec_store* store, const std::uint8_t* reply,
                           std::size_t len, std::uint64_t now_ms, std::uint8_t* out, std::size_t out_cap,
                           std::size_t* out_len, const char** reason) {
  *reason = KX_SEC_REASON_AUTH_FAILED;
  if (reply == nullptr || len != KX_SEC_REPLY_BYTES || session->state != KX_SEC_HELLO_SENT ||
      reply[KX_SEC_VERSION_FIELD.at] != KX_SEC_PROTOCOL_VERSION || out_cap < KX_SEC_CHALLENGE_PIN_BYTES)
    return KX_SEC_MALFORMED;
  if (header_is(reply, KX_SEC_PROTOCOL_VERSION, kModePaired))
    return handle_paired(session, store, reply, out, out_len, reason);
  if (header_is(reply, KX_SEC_PROTOCOL_VERSION, kModePin))
    return handle_pin(session, store, reply, now_ms, out, out_len, reason);
  return KX_SEC_MALFORMED;
}

int kx_sec_handshake_confirm(kx_sec_session* session, kx_sec_store* store, const std::uint8_t* confirm,
                             std::size_t len, std::uint64_t now_ms, bool* trust_saved, const char** reason) {
  *trust_saved = false;
  *reason = KX_SEC_REASON_INVALID_PIN;
  if (confirm == nullptr || len != KX_SEC_CONFIRM_BYTES || session->state != KX_SEC_AWAIT_CONFIRM ||
      !header_is(confirm, KX_SEC_PROTOCOL_VERSION, kModePin))
    return KX_SEC_MALFORMED;
  const std::uint8_t* mac = kx_sec_field_in(confirm, KX_SEC_CONFIRM_LAYOUT.mac);
  if (sodium_memcmp(mac, session->expected_confirm, KX_SEC_MAC_BYTES) == 0) {
    *trust_saved = kx_sec_store_trust_peer(store, session->sender_static) == 0;
    if (!*trust_saved) kx_log_error(KX_LOG_SEC, "warning: failed to persist trusted peer key");
    kx_sec_session_paired(session);
    return KX_SEC_PAIRED_DONE;
  }
  ++session->failed_confirms;
  if (session->failed_confirms <= 2 && session->pin_replies < KX_SEC_MAX_PIN_REPLIES) return KX_SEC_PIN_FAILED;
  kx_sec_session_lock_out(session, now_ms);
  *reason = KX_SEC_REASON_RATE_LIMITED;
  return KX_SEC_RATE_LIMITED;
}
