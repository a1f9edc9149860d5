// Feeds the input to the receiver's frame parser in chunks whose sizes come from the input itself. The
// frames handed over, and whether the stream was refused, must equal those of a one-pass reading; each
// payload must read NUL-terminated during the callback.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "receiver/link/framing.h"

namespace {

struct Frame {
  std::uint8_t type;
  std::vector<std::uint8_t> payload;
  bool operator==(const Frame&) const = default;
};

void collect(std::uint8_t type, std::uint8_t* payload, std::size_t len, void* user, kx_parser*) {
  if (payload[len] != 0) std::abort();
  static_cast<std::vector<Frame>*>(user)->push_back({type, std::vector<std::uint8_t>(payload, payload + len)});
}

struct Reading {
  std::vector<Frame> frames;
  bool refused = false;
};

Reading parse(const std::uint8_t* data, std::size_t size, std::uint32_t limit, const std::vector<std::size_t>& cuts) {
  Reading reading;
  kx_parser parser;
  kx_framing_init(&parser, collect, &reading.frames);
  kx_framing_set_max_pkt_len(&parser, limit);
  kx_framing_set_probe_allowance(&parser, KX_FRAME_PROBE_MAX_PAYLOAD);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    const std::size_t n = cut < size - at ? cut : size - at;
    if (kx_framing_feed_until(&parser, data + at, n, nullptr, nullptr) < 0) {
      reading.refused = true;
      break;
    }
    at += n;
    if (at == size) break;
  }
  if (!reading.refused && at < size && kx_framing_feed_until(&parser, data + at, size - at, nullptr, nullptr) < 0)
    reading.refused = true;
  kx_framing_free(&parser);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the limit (before or after authentication) and the chunk pattern.
  const std::uint32_t limit = (data[0] & 1) != 0 ? KX_FRAME_PREAUTH_MAX_LEN : 0;
  const std::size_t step = 1 + (data[0] >> 1);
  data += 1;
  size -= 1;
  std::vector<std::size_t> cuts;
  for (std::size_t covered = 0; covered < size; covered += step) cuts.push_back(step);

  const Reading whole = parse(data, size, limit, {size});
  const Reading chunked = parse(data, size, limit, cuts);
  if (whole.refused != chunked.refused || !(whole.frames == chunked.frames)) std::abort();
  return 0;
}
