#include "sender/link/secure/secure_aead.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "sender/link/secure/secure_library_error.h"

namespace KZSecureAead {

namespace {

// The library takes lengths as int; larger inputs go through in slices.
constexpr std::size_t sliceBytes = std::size_t{1} << 30;

const EVP_CIPHER* cipher() {
  static EVP_CIPHER* const fetched = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return fetched;
}

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtxPtr begin(bool encrypt, std::span<const std::uint8_t, keyBytes> key,
                   std::span<const std::uint8_t, nonceBytes> nonce, std::span<const std::uint8_t> aad) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int written = 0;
  if (!ctx || cipher() == nullptr ||
      EVP_CipherInit_ex2(ctx.get(), cipher(), key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1 ||
      (!aad.empty() && EVP_CipherUpdate(ctx.get(), nullptr, &written, aad.data(), static_cast<int>(aad.size())) != 1)) {
    KZSecureLibraryError::raise("ChaCha20-Poly1305");
  }
  return ctx;
}

bool update(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> input, std::uint8_t* output) {
  for (std::size_t offset = 0; offset < input.size(); offset += sliceBytes) {
    const std::size_t count = std::min(sliceBytes, input.size() - offset);
    int written = 0;
    if (EVP_CipherUpdate(ctx, output + offset, &written, input.data() + offset, static_cast<int>(count)) != 1 ||
        static_cast<std::size_t>(written) != count) {
      return false;
    }
  }
  return true;
}

}  // namespace

void seal(std::span<const std::uint8_t, keyBytes> key, std::span<const std::uint8_t, nonceBytes> nonce,
          std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext, std::uint8_t* ciphertext,
          std::span<std::uint8_t, tagBytes> tag) {
  CipherCtxPtr ctx = begin(true, key, nonce, aad);
  std::uint8_t finalBlock[16];
  int written = 0;
  if (!update(ctx.get(), plaintext, ciphertext) || EVP_EncryptFinal_ex(ctx.get(), finalBlock, &written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
    KZSecureLibraryError::raise("ChaCha20-Poly1305 seal");
  }
}

bool open(std::span<const std::uint8_t, keyBytes> key, std::span<const std::uint8_t, nonceBytes> nonce,
          std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
          std::span<const std::uint8_t, tagBytes> tag, std::uint8_t* plaintext) {
  CipherCtxPtr ctx = begin(false, key, nonce, aad);
  if (!update(ctx.get(), ciphertext, plaintext)) KZSecureLibraryError::raise("ChaCha20-Poly1305 open");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag.size()),
                          const_cast<std::uint8_t*>(tag.data())) != 1) {
    KZSecureLibraryError::raise("ChaCha20-Poly1305 open");
  }
  std::uint8_t finalBlock[16];
  int written = 0;
  return EVP_DecryptFinal_ex(ctx.get(), finalBlock, &written) == 1;
}

}  // namespace KZSecureAead
