#include "receiver/secure/sec_crypto.h"

#include <sodium.h>

#include <cstring>

namespace {

constexpr std::size_t kSha256Bytes = 32;

// The seven low-order points of Curve25519 (little-endian, bit 255 clear).
constexpr std::uint8_t kLowOrderPoints[7][32] = {
    {0},
    {1},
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
};

}  // namespace

int kx_sec_crypto_init() { return sodium_init() < 0 ? -1 : 0; }

void kx_sec_crypto_wipe(void* bytes, std::size_t len) { sodium_memzero(bytes, len); }

void hmac_sha256(const std::uint8_t* key, std::size_t key_len, const std::uint8_t* msg, std::size_t msg_len,
                 std::uint8_t out[32]) {
  static const std::uint8_t kEmpty[1] = {0};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key != nullptr ? key : kEmpty, key_len);
  crypto_auth_hmacsha256_update(&state, msg != nullptr ? msg : kEmpty, msg_len);
  crypto_auth_hmacsha256_final(&state, out);
  sodium_memzero(&state, sizeof state);
}

int kx_sec_crypto_hkdf_sha256(const std::uint8_t* salt, std::size_t salt_len, const std::uint8_t* ikm, std::size_t ikm_len,
                       const std::uint8_t* info, std::size_t info_len, std::uint8_t* out, std::size_t out_len) {
  if (out == nullptr || out_len == 0 || out_len > KX_SEC_HKDF_MAX_OUT) return -1;
  static const std::uint8_t kZeroSalt[kSha256Bytes] = {0};
  if (salt == nullptr || salt_len == 0) {
    salt = kZeroSalt;
    salt_len = sizeof kZeroSalt;
  }
  std::uint8_t prk[kSha256Bytes];
  hmac_sha256(salt, salt_len, ikm, ikm_len, prk);

  std::uint8_t block[kSha256Bytes];
  std::size_t block_len = 0;
  std::size_t written = 0;
  for (unsigned counter = 1; written < out_len; ++counter) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, prk, sizeof prk);
    crypto_auth_hmacsha256_update(&state, block, block_len);
    if (info_len > 0) crypto_auth_hmacsha256_update(&state, info, info_len);
    const std::uint8_t counter_byte = static_cast<std::uint8_t>(counter);
    crypto_auth_hmacsha256_update(&state, &counter_byte, 1);
    crypto_auth_hmacsha256_final(&state, block);
    sodium_memzero(&state, sizeof state);
    block_len = sizeof block;
    const std::size_t take = out_len - written < block_len ? out_len - written : block_len;
    std::memcpy(out + written, block, take);
    written += take;
  }
  sodium_memzero(prk, sizeof prk);
  sodium_memzero(block, sizeof block);
  return 0;
}

void kx_sec_crypto_cpace_generator(const std::uint8_t nonce[16], const char pin[6], std::uint8_t out[32]) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const std::uint8_t*>(kx_sec_generator_label.data()),
                            kx_sec_generator_label.size());
  crypto_hash_sha256_update(&state, nonce, KX_SEC_NONCE_BYTES);
  crypto_hash_sha256_update(&state, reinterpret_cast<const std::uint8_t*>(pin), KX_SEC_PIN_DIGITS);
  crypto_hash_sha256_final(&state, out);
  out[31] &= 0x7F;
}

int kx_sec_crypto_is_low_order_x25519(const std::uint8_t key[32]) {
  std::uint8_t copy[32];
  std::memcpy(copy, key, sizeof copy);
  copy[31] &= 0x7F;
  int found = 0;
  for (const auto& point : kLowOrderPoints) found |= sodium_memcmp(copy, point, sizeof copy) == 0;
  return found;
}

int kx_sec_crypto_x25519(std::uint8_t out[32], const std::uint8_t scalar[32], const std::uint8_t point[32]) {
  return crypto_scalarmult(out, scalar, point) == 0 ? 0 : -1;
}

void kx_sec_crypto_x25519_base(std::uint8_t out[32], const std::uint8_t scalar[32]) { crypto_scalarmult_base(out, scalar); }

void kx_sec_crypto_aead_seal(const std::uint8_t key[32], const std::uint8_t nonce[12], const std::uint8_t* ad, std::size_t ad_len,
                      const std::uint8_t* msg, std::size_t msg_len, std::uint8_t* out) {
  unsigned long long out_len = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(out, &out_len, msg, msg_len, ad, ad_len, nullptr, nonce, key);
}

int kx_sec_crypto_aead_open(const std::uint8_t key[32], const std::uint8_t nonce[12], const std::uint8_t* ad, std::size_t ad_len,
                     const std::uint8_t* ct, std::size_t ct_len, std::uint8_t* out) {
  if (ct_len < KX_SEC_AEAD_TAG_BYTES) return -1;
  unsigned long long out_len = 0;
  return crypto_aead_chacha20poly1305_ietf_decrypt(out, &out_len, nullptr, ct, ct_len, ad, ad_len, nonce, key) == 0
             ? 0
             : -1;
}

void kx_sec_crypto_hex_encode(const std::uint8_t* bytes, std::size_t len, char* out) {
  sodium_bin2hex(out, 2 * len + 1, bytes, len);
}

int kx_sec_crypto_hex_decode(const char* text, std::size_t text_len, std::uint8_t* out, std::size_t out_len) {
  if (text_len != 2 * out_len) return -1;
  if (out_len == 0) return 0;
  std::size_t bin_len = 0;
  const char* end = nullptr;
  if (sodium_hex2bin(out, out_len, text, text_len, nullptr, &bin_len, &end) != 0) return -1;
  return bin_len == out_len && end == text + text_len ? 0 : -1;
}
