#pragma once
// The secure channel's state on the receiver: where the handshake stands, the keys and sequence numbers,
// and the PIN with its attempts and lockout.

#include <cstddef>
#include <cstdint>

enum kx_sec_state : std::uint32_t {
  KX_SEC_IDLE = 0,
  KX_SEC_HELLO_SENT = 1,
  KX_SEC_AWAIT_CONFIRM = 2,
  KX_SEC_ESTABLISHED = 3,
};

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
std::uint64_t kx_sec_session_now_ms();

// Zeroes the session and draws the first PIN.
void kx_sec_session_init(kx_sec_session* session);
// Keeps the PIN, its counters and the lockout; everything else back to idle.
void kx_sec_session_reset(kx_sec_session* session);
// Copies the PIN, its counters and the lockout from `from`; the handshake state of `to` stays.
void kx_sec_session_copy_pin(kx_sec_session* to, const kx_sec_session* from);
// Exactly six ASCII digits; a different PIN clears both counters. 0 or -1.
[[nodiscard]] int kx_sec_session_set_pairing_pin(kx_sec_session* session, const char* text);
// A pairing succeeded: lockout cleared, a new PIN with its counters cleared, both sequence numbers 0 and
// the channel established.
void kx_sec_session_paired(kx_sec_session* session);
// New PIN, counters cleared, lockout level up (at most KX_SEC_MAX_LOCKOUT_LEVEL) and the lockout running
// from `now_ms`.
void kx_sec_session_lock_out(kx_sec_session* session, std::uint64_t now_ms);
// Milliseconds until pairing is possible again; 0 when no lockout runs.
std::uint64_t kx_sec_session_lockout_remaining_ms(const kx_sec_session* session, std::uint64_t now_ms);
