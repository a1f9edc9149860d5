#include "receiver/link/framing.h"

#include <cstdlib>
#include <cstring>

#include "receiver/log/log.h"
#include "receiver/wire/big_endian.h"

namespace {

constexpr std::uint8_t kProbeType = 0x40;

std::uint32_t limit_for(const kx_parser* parser, std::uint8_t type) {
  const std::uint32_t limit = parser->max_pkt_len == 0 ? KX_FRAME_MAX_LEN : parser->max_pkt_len;
  if (type == kProbeType && parser->probe_max_payload + 1 > limit) return parser->probe_max_payload + 1;
  return limit;
}

// Room for `need` bytes plus the spare byte the callback's terminator uses.
int reserve(kx_parser* parser, std::size_t need) {
  if (need + 1 <= parser->cap) return 0;
  std::size_t cap = parser->cap != 0 ? parser->cap : KX_PARSER_INITIAL_CAPACITY;
  while (cap < need + 1) cap *= 2;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(parser->buf, cap));
  if (grown == nullptr) return -1;
  parser->buf = grown;
  parser->cap = cap;
  return 0;
}

}  // namespace

void kx_framing_init(kx_parser* parser, kx_packet_callback callback, void* user) {
  *parser = kx_parser{};
  parser->callback = callback;
  parser->user = user;
}

void kx_framing_free(kx_parser* parser) {
  std::free(parser->buf);
  parser->buf = nullptr;
  parser->len = 0;
  parser->cap = 0;
}

void kx_framing_set_max_pkt_len(kx_parser* parser, std::uint32_t limit) { parser->max_pkt_len = limit; }

void kx_framing_set_probe_allowance(kx_parser* parser, std::uint32_t payload_limit) {
  parser->probe_max_payload = payload_limit;
}

int kx_framing_feed_until(kx_parser* parser, const std::uint8_t* bytes, std::size_t len, kx_yield_test yield,
                          void* yield_arg) {
  if (bytes != nullptr && len > 0) {
    if (reserve(parser, parser->len + len) != 0) return -1;
    std::memcpy(parser->buf + parser->len, bytes, len);
    parser->len += len;
  }
  std::size_t pos = 0;
  int result = 0;
  while (parser->len - pos >= KX_FRAME_HEADER_BYTES) {
    std::uint8_t* frame = parser->buf + pos;
    const std::uint32_t frame_len = kx_big_endian_read32(frame);
    const std::uint32_t limit = limit_for(parser, frame[4]);
    if (frame_len - 1 >= limit) {
      kx_log_error(KX_LOG_NET, "bad pkt_len=%u (limit=%u)", frame_len, limit);
      return -1;
    }
    if (parser->len - pos < std::size_t{frame_len} + 4) break;
    std::uint8_t* payload = frame + KX_FRAME_HEADER_BYTES;
    const std::size_t payload_len = frame_len - 1;
    const std::uint8_t saved = payload[payload_len];
    payload[payload_len] = 0;
    parser->callback(frame[4], payload, payload_len, parser->user, parser);
    payload[payload_len] = saved;
    pos += std::size_t{frame_len} + 4;
    if (yield != nullptr && yield(yield_arg)) {
      result = 1;
      break;
    }
  }
  if (pos > 0) {
    std::memmove(parser->buf, parser->buf + pos, parser->len - pos);
    parser->len -= pos;
  }
  return result;
}

void kx_framing_put_header(std::uint8_t* out, std::uint32_t frame_len, std::uint8_t type) {
  kx_big_endian_write32(out, frame_len);
  out[4] = type;
}
