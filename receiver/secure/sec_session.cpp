#include "receiver/secure/sec_session.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "receiver/link/framing.h"
#include "receiver/log/log.h"
#include "receiver/secure/sec_crypto.h"

namespace {

constexpr std::uint32_t kPinSpace = 1000000;
constexpr std::uint8_t kModePaired = 1;
constexpr std::uint8_t kModePin = 2;
constexpr std::uint8_t kEnvelopeType = 0x05;
constexpr std::size_t kSeqBytes = 8;
constexpr std::size_t kEnvelopeHeader = 4 + 1 + kSeqBytes;  // length, type, sequence

const std::uint8_t* label_bytes(std::string_view label) { return reinterpret_cast<const std::uint8_t*>(label.data()); }

void draw_pin(kx_sec_session* s) {
  std::snprintf(s->pin, sizeof s->pin, "%06u", static_cast<unsigned>(randombytes_uniform(kPinSpace)));
  s->failed_confirms = 0;
  s->pin_replies = 0;
}

void put_le64(std::uint8_t* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get_le64(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

// Nonce = 4 zero bytes || sequence (LE); additional data = 0x05 || sequence (LE).
void envelope_nonce_and_ad(std::uint64_t seq, std::uint8_t nonce[12], std::uint8_t ad[9]) {
  std::memset(nonce, 0, 4);
  put_le64(nonce + 4, seq);
  ad[0] = kEnvelopeType;
  put_le64(ad + 1, seq);
}

// The three derived keys, in wire order: receive (sender to receiver), send, MAC.
void split_keys(kx_sec_session* s, std::uint8_t okm[96]) {
  std::memcpy(s->recv_key, okm, 32);
  std::memcpy(s->send_key, okm + 32, 32);
  std::memcpy(s->mac_key, okm + 64, 32);
  sodium_memzero(okm, 96);
}

bool sender_static_acceptable(const kx_sec_store* store, const std::uint8_t key[32]) {
  return !kx_sec_is_low_order_x25519(key) && sodium_memcmp(key, store->public_key, 32) != 0;
}

int fail(const char** reason, const char* text, int code) {
  *reason = text;
  return code;
}

// Mode 1: both sides already trust each other's static keys.
int handle_paired(kx_sec_session* s, const kx_sec_store* store, const std::uint8_t* reply, std::uint8_t* out,
                  std::size_t* out_len, const char** reason) {
  const std::uint8_t* ss = reply + 2;
  const std::uint8_t* es = reply + 34;
  const std::uint8_t* mac = reply + 66;
  if (!sender_static_acceptable(store, ss) || kx_sec_is_low_order_x25519(es))
    return fail(reason, KX_SEC_REASON_AUTH_FAILED, KX_SEC_AUTH_FAILED);
  if (!kx_sec_store_is_trusted(store, ss)) return fail(reason, KX_SEC_REASON_PAIRING_REQUIRED, KX_SEC_NOT_TRUSTED);

  std::uint8_t ikm[128];  // dhSS || dhES || dhSE || dhEE
  std::uint8_t prekey[32];
  std::uint8_t expected[32];
  std::uint8_t er[32];
  std::uint8_t okm[96];
  std::uint8_t transcript[11 + 16 + 32 * 4];
  int result = KX_SEC_AUTH_FAILED;
  do {
    if (kx_sec_x25519(ikm, store->private_key, ss) != 0 || kx_sec_x25519(ikm + 32, store->private_key, es) != 0) break;
    kx_sec_hkdf_sha256(s->nonce, 16, ikm, 64, label_bytes(kx_sec_prekey_info), kx_sec_prekey_info.size(), prekey, 32);

    std::uint8_t* t = transcript;
    std::memcpy(t, kx_sec_sender_auth_label.data(), 11);
    std::memcpy(t + 11, s->nonce, 16);
    std::memcpy(t + 27, ss, 32);
    std::memcpy(t + 59, store->public_key, 32);
    std::memcpy(t + 91, es, 32);
    hmac_sha256(prekey, 32, transcript, 123, expected);
    if (sodium_memcmp(expected, mac, 32) != 0) break;

    randombytes_buf(er, sizeof er);
    kx_sec_x25519_base(s->receiver_ephemeral, er);
    if (kx_sec_x25519(ikm + 64, er, ss) != 0 || kx_sec_x25519(ikm + 96, er, es) != 0) break;
    kx_sec_hkdf_sha256(s->nonce, 16, ikm, 128, label_bytes(kx_sec_session_info), kx_sec_session_info.size(), okm, 96);
    split_keys(s, okm);

    std::memcpy(t, kx_sec_session_receiver_label.data(), 11);
    std::memcpy(t + 123, s->receiver_ephemeral, 32);
    out[0] = KX_SEC_PROTOCOL_VERSION;
    out[1] = kModePaired;
    std::memcpy(out + 2, s->receiver_ephemeral, 32);
    hmac_sha256(s->mac_key, 32, transcript, 155, out + 34);
    *out_len = KX_SEC_CHALLENGE_PAIRED_BYTES;

    std::memcpy(s->sender_static, ss, 32);
    std::memcpy(s->sender_ephemeral, es, 32);
    s->send_seq = 0;
    s->recv_seq = 0;
    s->state = KX_SEC_ESTABLISHED;
    result = KX_SEC_PAIRED_DONE;
  } while (false);
  sodium_memzero(ikm, sizeof ikm);
  sodium_memzero(prekey, sizeof prekey);
  sodium_memzero(er, sizeof er);
  sodium_memzero(okm, sizeof okm);
  if (result != KX_SEC_PAIRED_DONE) *reason = KX_SEC_REASON_AUTH_FAILED;
  return result;
}

// Mode 2: the sender proves knowledge of the PIN shown on this screen.
int handle_pin(kx_sec_session* s, const kx_sec_store* store, const std::uint8_t* reply, std::uint64_t now_ms,
               std::uint8_t* out, std::size_t* out_len, const char** reason) {
  const std::uint8_t* ss = reply + 2;
  const std::uint8_t* ya = reply + 34;
  const std::uint8_t* es = reply + 66;
  if (!sender_static_acceptable(store, ss) || kx_sec_is_low_order_x25519(ya) || kx_sec_is_low_order_x25519(es))
    return fail(reason, KX_SEC_REASON_AUTH_FAILED, KX_SEC_AUTH_FAILED);
  if (s->lockout_end_ms != 0 && now_ms < s->lockout_end_ms)
    return fail(reason, KX_SEC_REASON_RATE_LIMITED, KX_SEC_RATE_LIMITED);
  if (s->pin_replies >= KX_SEC_MAX_PIN_REPLIES) {
    kx_sec_trigger_pin_lockout(s, now_ms);
    return fail(reason, KX_SEC_REASON_RATE_LIMITED, KX_SEC_RATE_LIMITED);
  }
  ++s->pin_replies;

  std::uint8_t g[32];
  std::uint8_t yb_scalar[32];
  std::uint8_t er[32];
  std::uint8_t ikm[96];  // K || dhSS || dhEE
  std::uint8_t okm[96];
  std::uint8_t transcript[11 + 16 + 32 * 6];
  int result = KX_SEC_PIN_FAILED;
  do {
    kx_sec_cpace_generator(s->nonce, s->pin, g);
    if (kx_sec_is_low_order_x25519(g)) break;
    randombytes_buf(yb_scalar, sizeof yb_scalar);
    if (kx_sec_x25519(s->yb, yb_scalar, g) != 0 || kx_sec_x25519(ikm, yb_scalar, ya) != 0) break;
    sodium_memzero(yb_scalar, sizeof yb_scalar);

    result = KX_SEC_AUTH_FAILED;
    randombytes_buf(er, sizeof er);
    kx_sec_x25519_base(s->receiver_ephemeral, er);
    if (kx_sec_x25519(ikm + 32, store->private_key, ss) != 0 || kx_sec_x25519(ikm + 64, er, es) != 0) break;
    kx_sec_hkdf_sha256(s->nonce, 16, ikm, 96, label_bytes(kx_sec_pairing_info), kx_sec_pairing_info.size(), okm, 96);
    split_keys(s, okm);

    std::uint8_t* t = transcript;
    std::memcpy(t + 11, s->nonce, 16);
    std::memcpy(t + 27, ss, 32);
    std::memcpy(t + 59, store->public_key, 32);
    std::memcpy(t + 91, ya, 32);
    std::memcpy(t + 123, s->yb, 32);
    std::memcpy(t + 155, es, 32);
    std::memcpy(t + 187, s->receiver_ephemeral, 32);
    std::memcpy(t, kx_sec_pairing_receiver_label.data(), 11);
    out[0] = KX_SEC_PROTOCOL_VERSION;
    out[1] = kModePin;
    std::memcpy(out + 2, s->yb, 32);
    std::memcpy(out + 34, s->receiver_ephemeral, 32);
    hmac_sha256(s->mac_key, 32, transcript, sizeof transcript, out + 66);
    std::memcpy(t, kx_sec_pairing_confirm_label.data(), 11);
    hmac_sha256(s->mac_key, 32, transcript, sizeof transcript, s->expected_confirm);
    *out_len = KX_SEC_CHALLENGE_PIN_BYTES;

    std::memcpy(s->sender_static, ss, 32);
    std::memcpy(s->ya, ya, 32);
    std::memcpy(s->sender_ephemeral, es, 32);
    s->state = KX_SEC_AWAIT_CONFIRM;
    result = KX_SEC_PIN_CHALLENGE;
  } while (false);
  sodium_memzero(g, sizeof g);
  sodium_memzero(yb_scalar, sizeof yb_scalar);
  sodium_memzero(er, sizeof er);
  sodium_memzero(ikm, sizeof ikm);
  sodium_memzero(okm, sizeof okm);
  if (result != KX_SEC_PIN_CHALLENGE) *reason = KX_SEC_REASON_AUTH_FAILED;
  return result;
}

}  // namespace

std::uint64_t kx_sec_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void kx_sec_session_init(kx_sec_session* session) {
  sodium_memzero(session, sizeof *session);
  draw_pin(session);
}

std::uint64_t kx_sec_lockout_remaining_ms(const kx_sec_session* session, std::uint64_t now_ms) {
  if (session->lockout_end_ms == 0 || now_ms >= session->lockout_end_ms) return 0;
  return session->lockout_end_ms - now_ms;
}

void kx_sec_session_copy_pin(kx_sec_session* to, const kx_sec_session* from) {
  std::memcpy(to->pin, from->pin, sizeof to->pin);
  to->failed_confirms = from->failed_confirms;
  to->pin_replies = from->pin_replies;
  to->lockout_level = from->lockout_level;
  to->lockout_end_ms = from->lockout_end_ms;
}

void kx_sec_session_reset(kx_sec_session* session) {
  char pin[sizeof session->pin];
  std::memcpy(pin, session->pin, sizeof pin);
  const std::uint32_t failed = session->failed_confirms;
  const std::uint32_t replies = session->pin_replies;
  const std::uint32_t level = session->lockout_level;
  const std::uint64_t end = session->lockout_end_ms;
  sodium_memzero(session, sizeof *session);
  std::memcpy(session->pin, pin, sizeof pin);
  session->failed_confirms = failed;
  session->pin_replies = replies;
  session->lockout_level = level;
  session->lockout_end_ms = end;
  session->state = KX_SEC_IDLE;
}

int kx_sec_session_set_pairing_pin(kx_sec_session* session, const char* text) {
  if (text == nullptr || std::strlen(text) != KX_SEC_PIN_DIGITS) return -1;
  for (std::size_t i = 0; i < KX_SEC_PIN_DIGITS; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
  }
  if (std::strcmp(session->pin, text) != 0) {
    session->failed_confirms = 0;
    session->pin_replies = 0;
  }
  std::memcpy(session->pin, text, KX_SEC_PIN_DIGITS + 1);
  return 0;
}

void kx_sec_trigger_pin_lockout(kx_sec_session* session, std::uint64_t now_ms) {
  draw_pin(session);
  session->lockout_level = std::min(session->lockout_level + 1, KX_SEC_MAX_LOCKOUT_LEVEL);
  const std::uint64_t duration = std::min(KX_SEC_LOCKOUT_BASE_MS << (session->lockout_level - 1), KX_SEC_LOCKOUT_MAX_MS);
  session->lockout_end_ms = now_ms + duration;
}

int kx_sec_build_hello(kx_sec_session* session, const kx_sec_store* store, const char* receiver_id,
                       std::uint8_t out[KX_SEC_HELLO_BYTES]) {
  if (session == nullptr || store == nullptr || out == nullptr) return -1;
  kx_sec_session_reset(session);
  randombytes_buf(session->nonce, sizeof session->nonce);
  const char* id = receiver_id != nullptr ? receiver_id : "";
  std::uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(id), std::strlen(id));
  out[0] = KX_SEC_PROTOCOL_VERSION;
  out[1] = 1;  // kind
  std::memcpy(out + 2, store->public_key, 32);
  std::memcpy(out + 34, session->nonce, 16);
  std::memcpy(out + 50, digest, 8);
  session->state = KX_SEC_HELLO_SENT;
  return 0;
}

int kx_sec_handle_auth(kx_sec_session* session, const kx_sec_store* store, const std::uint8_t* reply, std::size_t len,
                       std::uint64_t now_ms, std::uint8_t* out, std::size_t out_cap, std::size_t* out_len,
                       const char** reason) {
  *reason = KX_SEC_REASON_AUTH_FAILED;
  if (reply == nullptr || len != KX_SEC_REPLY_BYTES || session->state != KX_SEC_HELLO_SENT ||
      reply[0] != KX_SEC_PROTOCOL_VERSION || out_cap < KX_SEC_CHALLENGE_PIN_BYTES)
    return KX_SEC_MALFORMED;
  if (reply[1] == kModePaired) return handle_paired(session, store, reply, out, out_len, reason);
  if (reply[1] == kModePin) return handle_pin(session, store, reply, now_ms, out, out_len, reason);
  return KX_SEC_MALFORMED;
}

int kx_sec_handle_confirm(kx_sec_session* session, kx_sec_store* store, const std::uint8_t* confirm, std::size_t len,
                          std::uint64_t now_ms, bool* trust_saved, const char** reason) {
  *trust_saved = false;
  *reason = KX_SEC_REASON_INVALID_PIN;
  if (confirm == nullptr || len != KX_SEC_CONFIRM_BYTES || session->state != KX_SEC_AWAIT_CONFIRM ||
      confirm[0] != KX_SEC_PROTOCOL_VERSION || confirm[1] != kModePin)
    return KX_SEC_MALFORMED;
  if (sodium_memcmp(confirm + 2, session->expected_confirm, 32) == 0) {
    *trust_saved = kx_sec_store_trust_peer(store, session->sender_static) == 0;
    if (!*trust_saved) kx_log_error(KX_LOG_SEC, "warning: failed to persist trusted peer key");
    session->lockout_level = 0;
    session->lockout_end_ms = 0;
    draw_pin(session);
    session->send_seq = 0;
    session->recv_seq = 0;
    session->state = KX_SEC_ESTABLISHED;
    return KX_SEC_PAIRED_DONE;
  }
  ++session->failed_confirms;
  if (session->failed_confirms <= 2 && session->pin_replies < KX_SEC_MAX_PIN_REPLIES) return KX_SEC_PIN_FAILED;
  kx_sec_trigger_pin_lockout(session, now_ms);
  *reason = KX_SEC_REASON_RATE_LIMITED;
  return KX_SEC_RATE_LIMITED;
}

int kx_sec_encrypt_frame(kx_sec_session* session, std::uint8_t inner_type, const std::uint8_t* payload, std::size_t len,
                         std::uint8_t* out, std::size_t out_cap, std::size_t* out_len) {
  if (session->state != KX_SEC_ESTABLISHED || out == nullptr || (payload == nullptr && len > 0)) return -1;
  if (out_cap < len + KX_SEC_ENVELOPE_OVERHEAD || len + 26 > KX_FRAME_MAX_LEN) return -1;
  const std::uint32_t frame_len = static_cast<std::uint32_t>(len + 26);
  kx_framing_put_header(out, frame_len, kEnvelopeType);
  put_le64(out + 5, session->send_seq);
  std::uint8_t* plain = out + kEnvelopeHeader;
  plain[0] = inner_type;
  if (len > 0) std::memmove(plain + 1, payload, len);
  std::uint8_t nonce[12];
  std::uint8_t ad[9];
  envelope_nonce_and_ad(session->send_seq, nonce, ad);
  kx_sec_aead_seal(session->send_key, nonce, ad, sizeof ad, plain, len + 1, plain);
  *out_len = len + KX_SEC_ENVELOPE_OVERHEAD;
  ++session->send_seq;
  return 0;
}

int kx_sec_decrypt_payload(kx_sec_session* session, const std::uint8_t* payload, std::size_t len, std::uint8_t* inner_type,
                           std::uint8_t* out, std::size_t out_cap, std::size_t* out_len) {
  if (session->state != KX_SEC_ESTABLISHED || payload == nullptr || len < KX_SEC_ENVELOPE_MIN_PAYLOAD) return -1;
  const std::uint64_t seq = get_le64(payload);
  if (seq != session->recv_seq) {
    kx_log_error(KX_LOG_SEC, "sequence mismatch got=%llu expected=%llu", static_cast<unsigned long long>(seq),
                 static_cast<unsigned long long>(session->recv_seq));
    return -1;
  }
  const std::size_t plain_len = len - kSeqBytes - KX_SEC_AEAD_TAG_BYTES;
  if (out == nullptr || out_cap < plain_len) return -1;
  std::uint8_t nonce[12];
  std::uint8_t ad[9];
  envelope_nonce_and_ad(seq, nonce, ad);
  if (kx_sec_aead_open(session->recv_key, nonce, ad, sizeof ad, payload + kSeqBytes, len - kSeqBytes, out) != 0) return -1;
  *inner_type = out[0];
  std::memmove(out, out + 1, plain_len - 1);
  out[plain_len - 1] = 0;
  *out_len = plain_len - 1;
  ++session->recv_seq;
  return 0;
}
