#pragma once
// The receiver's side of the handshake: the hello, the two reply modes and the pairing confirmation.

#include <cstddef>
#include <cstdint>

#include "receiver/secure/sec_handshake_layout.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"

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

inline constexpr std::uint8_t KX_SEC_PROTOCOL_VERSION = 1;
inline constexpr std::size_t KX_SEC_HELLO_BYTES = KX_SEC_HELLO_LAYOUT.bytes;
inline constexpr std::size_t KX_SEC_REPLY_BYTES = KX_SEC_PAIRED_REPLY_LAYOUT.bytes;
inline constexpr std::size_t KX_SEC_CHALLENGE_PAIRED_BYTES = KX_SEC_PAIRED_CHALLENGE_LAYOUT.bytes;
inline constexpr std::size_t KX_SEC_CHALLENGE_PIN_BYTES = KX_SEC_PIN_CHALLENGE_LAYOUT.bytes;
inline constexpr std::size_t KX_SEC_CONFIRM_BYTES = KX_SEC_CONFIRM_LAYOUT.bytes;
static_assert(KX_SEC_PIN_REPLY_LAYOUT.bytes == KX_SEC_REPLY_BYTES);

// Starts a handshake: fresh nonce, state "hello sent", the 58-byte hello in `out`. 0 or -1.
[[nodiscard]] int kx_sec_handshake_hello(kx_sec_session* session, const kx_sec_store* store, const char* receiver_id,
                                         std::uint8_t out[KX_SEC_HELLO_BYTES]);

// Handles a reply (0x02). Returns KX_SEC_PAIRED_DONE or KX_SEC_PIN_CHALLENGE with the challenge in `out`
// (`out_cap` >= 98) and its length in `out_len`, or a negative code with the reject reason in `reason`.
[[nodiscard]] int kx_sec_handshake_reply(kx_sec_session* session, const kx_sec_store* store, const std::uint8_t* reply,
                                         std::size_t len, std::uint64_t now_ms, std::uint8_t* out, std::size_t out_cap,
                                         std::size_t* out_len, const char** reason);

// Handles a pairing confirmation (0x06). Returns KX_SEC_PAIRED_DONE, trusting the sender; `trust_saved`
// tells whether the trust file could be rewritten. A negative code sets `reason`.
[[nodiscard]] int kx_sec_handshake_confirm(kx_sec_session* session, kx_sec_store* store, const std::uint8_t* confirm,
                                           std::size_t len, std::uint64_t now_ms, bool* trust_saved,
                                           const char** reason);
