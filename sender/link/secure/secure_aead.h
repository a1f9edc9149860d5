#pragma once
// ChaCha20-Poly1305 (RFC 8439, 96-bit nonce) for the encrypted envelope. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace KZSecureAead {

inline constexpr std::size_t keyBytes = 32;
inline constexpr std::size_t nonceBytes = 12;
inline constexpr std::size_t tagBytes = 16;

// Encrypts `plaintext` into `ciphertext` (the same length; the two may be the same memory but must not
// otherwise overlap) and writes the tag. Throws KZSecureLibraryError.
void seal(std::span<const std::uint8_t, keyBytes> key, std::span<const std::uint8_t, nonceBytes> nonce,
          std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext, std::uint8_t* ciphertext,
          std::span<std::uint8_t, tagBytes> tag);

// Decrypts into `plaintext` (the ciphertext's length) and returns whether the tag verifies. On false the
// plaintext bytes are unspecified and must not be used.
bool open(std::span<const std::uint8_t, keyBytes> key, std::span<const std::uint8_t, nonceBytes> nonce,
          std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
          std::span<const std::uint8_t, tagBytes> tag, std::uint8_t* plaintext);

}  // namespace KZSecureAead
