#include "receiver/secure/sec_envelope.h"

#include <cstdio>
#include <cstring>

#include "receiver/link/framing.h"
#include "receiver/log/log.h"
#include "receiver/secure/sec_crypto.h"

namespace {

constexpr std::uint8_t kEnvelopeType = 0x05;
constexpr std::size_t kSeqBytes = 8;
constexpr std::size_t kEnvelopeHeader = KX_FRAME_HEADER_BYTES + kSeqBytes;
// The frame's length field counts the type byte, the sequence number, the inner type byte and the tag.
constexpr std::size_t kLengthBeyondPayload = 1 + kSeqBytes + 1 + KX_SEC_AEAD_TAG_BYTES;
static_assert(KX_SEC_ENVELOPE_OVERHEAD == 4 + kLengthBeyondPayload);
static_assert(KX_SEC_ENVELOPE_MIN_PAYLOAD == kSeqBytes + 1 + KX_SEC_AEAD_TAG_BYTES);

void put_le64(std::uint8_t* out, std::uint64_t v) {
  for (std::size_t i = 0; i < kSeqBytes; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get_le64(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (std::size_t i = kSeqBytes; i-- > 0;) v = (v << 8) | in[i];
  return v;
}

// Nonce = 4 zero bytes || sequence (LE); additional data = 0x05 || sequence (LE).
struct envelope_nonce_and_ad {
  std::uint8_t nonce[KX_SEC_AEAD_NONCE_BYTES] = {};
  std::uint8_t ad[1 + kSeqBytes] = {kEnvelopeType};
  explicit envelope_nonce_and_ad(std::uint64_t seq) {
    put_le64(nonce + KX_SEC_AEAD_NONCE_BYTES - kSeqBytes, seq);
    put_le64(ad + 1, seq);
  }
};

}  // namespace

int kx_sec_envelope_seal(kx_sec_session* session, std::uint8_t inner_type, const std::uint8_t* payload, std::size_t len,
                         std::uint8_t* out, std::size_t out_cap, std::size_t* out_len) {
  if (session->state != KX_SEC_ESTABLISHED || out == nullptr || (payload == nullptr && len > 0)) return -1;
  if (out_cap < len + KX_SEC_ENVELOPE_OVERHEAD || len + kLengthBeyondPayload > KX_FRAME_MAX_LEN) return -1;
  kx_framing_put_header(out, static_cast<std::uint32_t>(len + kLengthBeyondPayload), kEnvelopeType);
  put_le64(out + KX_FRAME_HEADER_BYTES, session->send_seq);
  std::uint8_t* plain = out + kEnvelopeHeader;
  plain[0] = inner_type;
  if (len > 0) std::memmove(plain + 1, payload, len);
  const envelope_nonce_and_ad n(session->send_seq);
  kx_sec_crypto_aead_seal(session->send_key, n.nonce, n.ad, sizeof n.ad, plain, len + 1, plain);
  *out_len = len + KX_SEC_ENVELOPE_OVERHEAD;
  ++session->send_seq;
  return 0;
}

int kx_sec_envelope_open(kx_sec_session* session, const std::uint8_t* payload, std::size_t len,
                         std::uint8_t* inner_type, std::uint8_t* out, std::size_t out_cap, std::size_t* out_len) {
  if (session->state != KX_SEC_ESTABLISHED || payload == nullptr || len < KX_SEC_ENVELOPE_MIN_PAYLOAD) return -1;
  const std::uint64_t seq = get_le64(payload);
  if (seq != session->recv_seq) {
    kx_log_error(KX_LOG_SEC, "sequence mismatch got=%llu expected=%llu", static_cast<unsigned long long>(seq),
                 static_cast<unsigned long long>(session->recv_seq));
    return -1;
  }
  const std::size_t plain_len = len - kSeqBytes - KX_SEC_AEAD_TAG_BYTES;
  if (out == nullptr || out_cap < plain_len) return -1;
  const envelope_nonce_and_ad n(seq);
  if (kx_sec_crypto_aead_open(session->recv_key, n.nonce, n.ad, sizeof n.ad, payload + kSeqBytes, len - kSeqBytes, out) != 0)
    return -1;
  *inner_type = out[0];
  std::memmove(out, out + 1, plain_len - 1);
  out[plain_len - 1] = 0;
  *out_len = plain_len - 1;
  ++session->recv_seq;
  return 0;
}
