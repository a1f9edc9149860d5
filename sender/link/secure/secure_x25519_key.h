#pragma once
// An X25519 private key held by the cryptography library. Immutable; copies share the key.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

typedef struct evp_pkey_st EVP_PKEY;

using KZSecureBytes32 = std::array<std::uint8_t, 32>;

class KZX25519PrivateKey {
 public:
  // A fresh key from the system's secure random source. Throws KZSecureLibraryError.
  static KZX25519PrivateKey generate();
  // The key for 32 raw scalar bytes (clamped by the library as RFC 7748 prescribes); none when the
  // library refuses them or the length is not 32.
  static std::optional<KZX25519PrivateKey> fromRawRepresentation(std::span<const std::uint8_t> raw);

  KZSecureBytes32 rawRepresentation() const;
  // The 32-byte little-endian u-coordinate of the public key.
  const KZSecureBytes32& publicKey() const { return publicKey_; }

  EVP_PKEY* handle() const { return key_.get(); }

 private:
  explicit KZX25519PrivateKey(EVP_PKEY* adopted);

  std::shared_ptr<EVP_PKEY> key_;
  KZSecureBytes32 publicKey_{};
};
