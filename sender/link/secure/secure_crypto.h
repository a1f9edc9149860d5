#pragma once
// The primitives of the secure channel: fixed inputs and outputs over OpenSSL. Stateless; every function
// may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sender/link/secure/secure_x25519_key.h"

namespace KZSecureCrypto {

// Two lower-case hex digits per byte; "" for no bytes.
std::string hexEncode(std::span<const std::uint8_t> bytes);

// Digits 0-9, a-f and A-F in pairs; none for an odd count or a pair that is not a byte. "" gives no bytes.
std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text);

// The PIN-derived base point: SHA-256(generatorLabel || salt || first 6 bytes of pin6) with bit 255 cleared.
KZSecureBytes32 cpaceGenerator(std::span<const std::uint8_t> salt, std::string_view pin6);

// True for anything but a usable peer point: a length other than 32, or (bit 255 ignored) one of the
// seven small-order points.
bool isLowOrderX25519Point(std::span<const std::uint8_t> point);

// False at once for different lengths; otherwise the time does not depend on where the bytes differ.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The X25519 shared secret. Throws KZSecureError::authenticationFailed for a low-order or wrong-length
// peer point (checked before the library sees it), KZSecureLibraryError when the library refuses.
KZSecureBytes32 x25519(const KZX25519PrivateKey& privateKey, std::span<const std::uint8_t> peerPoint);

// RFC 5869 with SHA-256 (extract with `salt`, then expand with the bytes of `info`).
// Throws KZSecureLibraryError for an output the construction cannot give (over 8160 bytes).
std::vector<std::uint8_t> hkdfSHA256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                                     std::string_view info, std::size_t outputByteCount);

// RFC 2104 HMAC with SHA-256.
KZSecureBytes32 hmacSHA256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// The eight bytes at offset, least significant first. The caller guarantees they exist.
std::uint64_t readLE64(std::span<const std::uint8_t> bytes, std::size_t offset);

// Views the bytes of an ASCII label or text as bytes.
inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace KZSecureCrypto
