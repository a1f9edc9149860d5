#pragma once
// The receiver's secure-channel primitives over libsodium: HMAC-SHA-256, HKDF-SHA-256 (RFC 5869, written
// over the HMAC because libsodium 1.0.18 has none), X25519 with the low-order check, the PIN generator,
// ChaCha20-Poly1305 (IETF) and hex text.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Labels fed into hashes, HKDF and HMAC; byte-for-byte identical on the sender.
inline constexpr std::string_view kx_sec_version_label = "QV-SEC-v1";
inline constexpr std::string_view kx_sec_generator_label = "QV-PIN-GEN-v1.0";
inline constexpr std::string_view kx_sec_prekey_info = "QV-preauth-v1";
inline constexpr std::string_view kx_sec_session_info = "QV-session-key";
inline constexpr std::string_view kx_sec_pairing_info = "QV-pairing-key";
inline constexpr std::string_view kx_sec_sender_auth_label = "QV-snd-auth";
inline constexpr std::string_view kx_sec_session_receiver_label = "QV-rcv-sess";
inline constexpr std::string_view kx_sec_pairing_receiver_label = "QV-rcv-pair";
inline constexpr std::string_view kx_sec_pairing_confirm_label = "QV-snd-conf";
static_assert(kx_sec_generator_label.size() == 15);
static_assert(kx_sec_prekey_info.size() == 13);
static_assert(kx_sec_session_info.size() == 14 && kx_sec_pairing_info.size() == 14);
static_assert(kx_sec_sender_auth_label.size() == 11 && kx_sec_session_receiver_label.size() == 11);
static_assert(kx_sec_pairing_receiver_label.size() == 11 && kx_sec_pairing_confirm_label.size() == 11);

inline constexpr std::size_t KX_SEC_KEY_BYTES = 32;
inline constexpr std::size_t KX_SEC_MAC_BYTES = 32;
inline constexpr std::size_t KX_SEC_NONCE_BYTES = 16;
inline constexpr std::size_t KX_SEC_PIN_DIGITS = 6;
inline constexpr std::size_t KX_SEC_AEAD_NONCE_BYTES = 12;
inline constexpr std::size_t KX_SEC_AEAD_TAG_BYTES = 16;
inline constexpr std::size_t KX_SEC_HKDF_MAX_OUT = 255 * 32;

// Initialises libsodium; 0 or -1.
[[nodiscard]] int kx_sec_crypto_init();

// Zeroes secret bytes with a store the compiler cannot drop.
void kx_sec_crypto_wipe(void* bytes, std::size_t len);

// A step's secret scratch (a struct of byte arrays), zeroed however the step ends.
template <class Secrets>
struct kx_sec_scratch : Secrets {
  kx_sec_scratch() : Secrets{} {}
  ~kx_sec_scratch() { kx_sec_crypto_wipe(static_cast<Secrets*>(this), sizeof(Secrets)); }
  kx_sec_scratch(const kx_sec_scratch&) = delete;
  kx_sec_scratch& operator=(const kx_sec_scratch&) = delete;
};

// HMAC-SHA-256 with a key of any length.
void hmac_sha256(const std::uint8_t* key, std::size_t key_len, const std::uint8_t* msg, std::size_t msg_len,
                 std::uint8_t out[32]);

// HKDF-SHA-256; a null or empty salt means 32 zero bytes. 0, or -1 for an output length outside 1..8160 or
// a null output. The intermediate keys are zeroed.
[[nodiscard]] int kx_sec_crypto_hkdf_sha256(const std::uint8_t* salt, std::size_t salt_len, const std::uint8_t* ikm,
                                     std::size_t ikm_len, const std::uint8_t* info, std::size_t info_len,
                                     std::uint8_t* out, std::size_t out_len);

// SHA-256 over the generator label, the 16-byte session nonce and the six PIN digits; bit 255 cleared.
void kx_sec_crypto_cpace_generator(const std::uint8_t nonce[16], const char pin[6], std::uint8_t out[32]);

// 1 when the key, with bit 255 cleared, is one of the seven low-order points of Curve25519.
[[nodiscard]] int kx_sec_crypto_is_low_order_x25519(const std::uint8_t key[32]);

// X25519(scalar, point); -1 when the result is the all-zero value (a low-order point).
[[nodiscard]] int kx_sec_crypto_x25519(std::uint8_t out[32], const std::uint8_t scalar[32], const std::uint8_t point[32]);
void kx_sec_crypto_x25519_base(std::uint8_t out[32], const std::uint8_t scalar[32]);

// ChaCha20-Poly1305 (IETF). Seal writes msg_len + 16 bytes (the buffers may be the same); open writes
// ct_len - 16 bytes and returns -1 when the tag does not verify or ct_len < 16.
void kx_sec_crypto_aead_seal(const std::uint8_t key[32], const std::uint8_t nonce[12], const std::uint8_t* ad, std::size_t ad_len,
                      const std::uint8_t* msg, std::size_t msg_len, std::uint8_t* out);
[[nodiscard]] int kx_sec_crypto_aead_open(const std::uint8_t key[32], const std::uint8_t nonce[12], const std::uint8_t* ad,
                                   std::size_t ad_len, const std::uint8_t* ct, std::size_t ct_len, std::uint8_t* out);

// Lower-case hex of `len` bytes into out (2 * len + 1 bytes with the NUL).
void kx_sec_crypto_hex_encode(const std::uint8_t* bytes, std::size_t len, char* out);
// Exactly 2 * out_len hex characters (either case) into out_len bytes; 0 or -1.
[[nodiscard]] int kx_sec_crypto_hex_decode(const char* text, std::size_t text_len, std::uint8_t* out, std::size_t out_len);
