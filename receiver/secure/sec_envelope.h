#pragma once
// Envelopes (0x05) on an established channel: 8-byte little-endian sequence number, then ChaCha20-Poly1305
// of (inner type || payload) with its tag.

#include <cstddef>
#include <cstdint>

#include "receiver/secure/sec_session.h"

inline constexpr std::size_t KX_SEC_ENVELOPE_MIN_PAYLOAD = 25;
inline constexpr std::size_t KX_SEC_ENVELOPE_OVERHEAD = 30;  // frame bytes beyond the inner payload

// Seals (inner type || payload) into a whole framed envelope of len + 30 bytes. 0 or -1.
[[nodiscard]] int kx_sec_envelope_seal(kx_sec_session* session, std::uint8_t inner_type, const std::uint8_t* payload,
                                       std::size_t len, std::uint8_t* out, std::size_t out_cap, std::size_t* out_len);
// Opens an envelope payload (after the 0x05 type byte). The inner payload lands at out[0] followed by a
// NUL; `out_cap` must be at least len - 24. 0, or -1 leaving the counters unchanged.
[[nodiscard]] int kx_sec_envelope_open(kx_sec_session* session, const std::uint8_t* payload, std::size_t len,
                                       std::uint8_t* inner_type, std::uint8_t* out, std::size_t out_cap,
                                       std::size_t* out_len);
