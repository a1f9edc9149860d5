#include "sender/link/secure/secure_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <memory>

#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_labels.h"
#include "sender/link/secure/secure_library_error.h"

namespace KZSecureCrypto {

namespace {

constexpr std::size_t pinDigitBytes = 6;

// Little-endian u-coordinates of the points of order 1, 2, 4 and 8, and of their non-canonical forms
// below 2^255.
constexpr std::array<KZSecureBytes32, 7> lowOrderPoints = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xe0, 0xeb, 0x7a, 0x7c, 0x3b, 0x41, 0xb8, 0xae, 0x16, 0x56, 0xe3, 0xfa, 0xf1, 0x9f, 0xc4, 0x6a,
     0xda, 0x09, 0x8d, 0xeb, 0x9c, 0x32, 0xb1, 0xfd, 0x86, 0x62, 0x05, 0x16, 0x5f, 0x49, 0xb8, 0x00},
    {0x5f, 0x9c, 0x95, 0xbc, 0xa3, 0x50, 0x8c, 0x24, 0xb1, 0xd0, 0xb1, 0x55, 0x9c, 0x83, 0xef, 0x5b,
     0x04, 0x44, 0x5c, 0xc4, 0x58, 0x1c, 0x8e, 0x86, 0xd8, 0x22, 0x4e, 0xdd, 0xd0, 0x9f, 0x11, 0x57},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// OpenSSL treats a null key pointer as "keep the previous key"; an empty buffer's data() may be null.
const unsigned char* nonNull(std::span<const std::uint8_t> bytes) {
  static const unsigned char empty = 0;
  return bytes.data() != nullptr ? bytes.data() : &empty;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

}  // namespace

std::string hexEncode(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

KZSecureBytes32 cpaceGenerator(std::span<const std::uint8_t> salt, std::string_view pin6) {
  const std::string_view digits = pin6.substr(0, pinDigitBytes);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  KZSecureBytes32 digest{};
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), KZSecureLabels::generatorLabel.data(), KZSecureLabels::generatorLabel.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), digits.data(), digits.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
    KZSecureLibraryError::raise("SHA-256");
  }
  digest[31] &= 0x7F;
  return digest;
}

bool isLowOrderX25519Point(std::span<const std::uint8_t> point) {
  if (point.size() != 32) return true;
  KZSecureBytes32 cleared{};
  std::copy(point.begin(), point.end(), cleared.begin());
  cleared[31] &= 0x7F;
  bool found = false;
  for (const auto& lowOrder : lowOrderPoints) {
    found |= constantTimeEqual(cleared, lowOrder);
  }
  return found;
}

bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = difference | static_cast<std::uint8_t>(a[i] ^ b[i]);
  }
  return difference == 0;
}

KZSecureBytes32 x25519(const KZX25519PrivateKey& privateKey, std::span<const std::uint8_t> peerPoint) {
  if (isLowOrderX25519Point(peerPoint)) throw KZSecureError::authenticationFailed();
  PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPoint.data(), peerPoint.size()),
               EVP_PKEY_free);
  if (!peer) KZSecureLibraryError::raise("X25519 peer point");
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(privateKey.handle(), nullptr), EVP_PKEY_CTX_free);
  KZSecureBytes32 secret{};
  std::size_t length = secret.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != secret.size()) {
    KZSecureLibraryError::raise("X25519");
  }
  return secret;
}

std::vector<std::uint8_t> hkdfSHA256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                                     std::string_view info, std::size_t outputByteCount) {
  static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf) : nullptr,
                                                                 EVP_KDF_CTX_free);
  if (!ctx) KZSecureLibraryError::raise("HKDF-SHA-256");
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(nonNull(ikm)), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(nonNull(salt)), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data() ? info.data() : ""),
                                        info.size()),
      OSSL_PARAM_construct_end(),
  };
  std::vector<std::uint8_t> output(outputByteCount);
  if (EVP_KDF_derive(ctx.get(), output.data(), output.size(), params) != 1) {
    KZSecureLibraryError::raise("HKDF-SHA-256");
  }
  return output;
}

KZSecureBytes32 hmacSHA256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  KZSecureBytes32 mac{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), nonNull(key), static_cast<int>(key.size()), nonNull(message), message.size(), mac.data(),
           &length) == nullptr ||
      length != mac.size()) {
    KZSecureLibraryError::raise("HMAC-SHA-256");
  }
  return mac;
}

std::uint64_t readLE64(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
  return value;
}

}  // namespace KZSecureCrypto
