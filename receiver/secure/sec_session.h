#pragma once
// The receiver's side of the secure channel: hello, the two reply modes, the pairing confirmation, the
// PIN with its attempts and lockout, and the envelopes.

#include <cstddef>
#include <cstdint>

#include "receiver/secure/sec_store.h"

enum kx_sec_state : std::uint32_t {
  KX_SEC_IDLE = 0,
  KX_SEC_HELLO_SENT = 1,
  KX_SEC_AWAIT_CONFIRM = 2,
  KX_SEC_ESTABLISHED = 3,
};

// Handshake results.
inline constexpr int KX_SEC_PAIRED_DONE = 1;     // mode 1: established, send the 66-byte challenge
inline constexpr int KX_SEC_PIN_CHALLENGE = 2;   // mode 2: send the 98-byte challenge, await 0x06
inline constexpr int KX_SEC_MALFORMED = -1;
inline constexpr int KX_SEC_NOT_TRUSTED = -2;
inline constexpr int KX_SEC_AUTH_FAILED = -3;
inline constexpr int KX_SEC_PIN_FAILED = -4;
inline constexpr int KX_SEC_RATE_LIMITED = -5;

// Reject reasons (0x04).
inline constexpr const char* KX_SEC_REASON_AUTH_FAILED = "auth_failed";
inline constexpr const char* KX_SEC_REASON_PAIRING_REQUIRED = "pairing_required";
inline constexpr const char* KX_SEC_REASON_RATE_LIMITED = "rate_limited";
inline constexpr const char* KX_SEC_REASON_INVALID_PIN = "invalid_pin";
inline constexpr const char* KX_SEC_REASON_ENCRYPTION_REQUIRED = "encryption_required";

// Wire sizes.
inline constexpr std::size_t KX_SEC_HELLO_BYTES = 58;
inline constexpr std::size_t KX_SEC_REPLY_BYTES = 98;
inline constexpr std::size_t KX_SEC_CHALLENGE_PAIRED_BYTES = 66;
inline constexpr std::size_t KX_SEC_CHALLENGE_PIN_BYTES = 98;
inline constexpr std::size_t KX_SEC_CONFIRM_BYTES = 34;
inline constexpr std::size_t KX_SEC_ENVELOPE_MIN_PAYLOAD = 25;
inline constexpr std::size_t KX_SEC_ENVELOPE_OVERHEAD = 30;  // frame bytes beyond the inner payload
inline constexpr std::uint8_t KX_SEC_PROTOCOL_VERSION = 1;

// PIN attempt limits and the lockout ladder: 5 s doubling up to 15 minutes, so that guessing a 6-digit PIN
// takes years rather than months.
inline constexpr std::uint32_t KX_SEC_MAX_PIN_REPLIES = 3;
inline constexpr std::uint32_t KX_SEC_MAX_LOCKOUT_LEVEL = 9;
inline constexpr std::uint64_t KX_SEC_LOCKOUT_BASE_MS = 5000;
inline constexpr std::uint64_t KX_SEC_LOCKOUT_MAX_MS = 900000;

struct kx_sec_session {
  std::uint32_t state = KX_SEC_IDLE;
  std::uint8_t nonce[16] = {};
  std::uint8_t sender_static[32] = {};
  std::uint8_t sender_ephemeral[32] = {};
  std::uint8_t ya[32] = {};
  std::uint8_t yb[32] = {};
  std::uint8_t receiver_ephemeral[32] = {};
  std::uint8_t recv_key[32] = {};
  std::uint8_t send_key[32] = {};
  std::uint8_t mac_key[32] = {};
  std::uint8_t expected_confirm[32] = {};
  std::uint64_t send_seq = 0;
  std::uint64_t recv_seq = 0;
  char pin[7] = {};
  std::uint32_t failed_confirms = 0;
  std::uint32_t pin_replies = 0;
  std::uint32_t lockout_level = 0;
  std::uint64_t lockout_end_ms = 0;
};

// Monotonic milliseconds.
std::uint64_t kx_sec_now_ms();

// Zeroes the session and draws the first PIN.
void kx_sec_session_init(kx_sec_session* session);
// Keeps the PIN, its counters and the lockout; everything else back to idle.
void kx_sec_session_reset(kx_sec_session* session);
// Copies the PIN, its counters and the lockout from `from`; the handshake state of `to` stays.
void kx_sec_session_copy_pin(kx_sec_session* to, const kx_sec_session* from);
// Exactly six ASCII digits; a different PIN clears both counters. 0 or -1.
int kx_sec_session_set_pairing_pin(kx_sec_session* session, const char* text);
// New PIN, counters cleared, lockout level up (at most KX_SEC_MAX_LOCKOUT_LEVEL) and the lockout running
// from `now_ms`.
void kx_sec_trigger_pin_lockout(kx_sec_session* session, std::uint64_t now_ms);
// Milliseconds until pairing is possible again; 0 when no lockout runs.
std::uint64_t kx_sec_lockout_remaining_ms(const kx_sec_session* session, std::uint64_t now_ms);

// Starts a handshake: fresh nonce, state "hello sent", the 58-byte hello in `out`. 0 or -1.
int kx_sec_build_hello(kx_sec_session* session, const kx_sec_store* store, const char* receiver_id,
                       std::uint8_t out[KX_SEC_HELLO_BYTES]);

// Handles a reply (0x02). Returns KX_SEC_PAIRED_DONE or KX_SEC_PIN_CHALLENGE with the challenge in `out`
// (`out_cap` >= 98) and its length in `out_len`, or a negative code with the reject reason in `reason`.
int kx_sec_handle_auth(kx_sec_session* session, const kx_sec_store* store, const std::uint8_t* reply, std::size_t len,
                       std::uint64_t now_ms, std::uint8_t* out, std::size_t out_cap, std::size_t* out_len,
                       const char** reason);

// Handles a pairing confirmation (0x06). Returns KX_SEC_PAIRED_DONE, trusting the sender; `trust_saved`
// tells whether the trust file could be rewritten. A negative code sets `reason`.
int kx_sec_handle_confirm(kx_sec_session* session, kx_sec_store* store, const std::uint8_t* confirm, std::size_t len,
                          std::uint64_t now_ms, bool* trust_saved, const char** reason);

// Seals (inner type || payload) into a whole framed envelope of len + 30 bytes. 0 or -1.
int kx_sec_encrypt_frame(kx_sec_session* session, std::uint8_t inner_type, const std::uint8_t* payload, std::size_t len,
                         std::uint8_t* out, std::size_t out_cap, std::size_t* out_len);
// Opens an envelope payload (after the 0x05 type byte). The inner payload lands at out[0] followed by a
// NUL; `out_cap` must be at least len - 24. 0, or -1 leaving the counters unchanged.
int kx_sec_decrypt_payload(kx_sec_session* session, const std::uint8_t* payload, std::size_t len, std::uint8_t* inner_type,
                           std::uint8_t* out, std::size_t out_cap, std::size_t* out_len);
