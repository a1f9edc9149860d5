#include "sender/link/secure/secure_x25519_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "sender/link/secure/secure_library_error.h"

KZX25519PrivateKey::KZX25519PrivateKey(EVP_PKEY* adopted) : key_(adopted, EVP_PKEY_free) {
  std::size_t length = publicKey_.size();
  if (EVP_PKEY_get_raw_public_key(adopted, publicKey_.data(), &length) != 1 || length != publicKey_.size()) {
    KZSecureLibraryError::raise("X25519 public key");
  }
}

KZX25519PrivateKey KZX25519PrivateKey::generate() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr),
                                                                   EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
    KZSecureLibraryError::raise("X25519 key generation");
  }
  return KZX25519PrivateKey(key);
}

std::optional<KZX25519PrivateKey> KZX25519PrivateKey::fromRawRepresentation(std::span<const std::uint8_t> raw) {
  if (raw.size() != 32) return std::nullopt;
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size());
  if (key == nullptr) return std::nullopt;
  return KZX25519PrivateKey(key);
}

KZSecureBytes32 KZX25519PrivateKey::rawRepresentation() const {
  KZSecureBytes32 raw{};
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_private_key(key_.get(), raw.data(), &length) != 1 || length != raw.size()) {
    OPENSSL_cleanse(raw.data(), raw.size());
    KZSecureLibraryError::raise("X25519 private key");
  }
  return raw;
}
