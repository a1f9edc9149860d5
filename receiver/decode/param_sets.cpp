#include "receiver/decode/param_sets.h"

#include "receiver/wire/big_endian.h"

namespace {

constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

int nal_type(std::uint8_t codec, const std::uint8_t* nal) {
  return codec == KX_CODEC_H264 ? (nal[0] & 0x1F) : ((nal[0] >> 1) & 0x3F);
}

// H.264 needs an SPS (7) and a PPS (8); HEVC a VPS (32), SPS (33) and PPS (34). Nothing else belongs here.
int check_kinds(const kx_param_sets* sets) {
  const bool hevc = sets->codec == KX_CODEC_HEVC;
  const int first = hevc ? 32 : 7;
  const int needed = hevc ? 3 : 2;
  unsigned seen = 0;
  for (int i = 0; i < sets->count; ++i) {
    const int type = nal_type(sets->codec, sets->set[i]) - first;
    if (type < 0 || type >= needed) return KX_PARAM_SETS_BAD_KIND;
    seen |= 1u << type;
  }
  return seen == (1u << needed) - 1 ? 0 : KX_PARAM_SETS_BAD_KIND;
}

}  // namespace

int kx_param_sets_parse(const std::uint8_t* msg, std::size_t len, kx_param_sets* out) {
  *out = kx_param_sets{};
  if (len < 2) return KX_PARAM_SETS_SHORT;
  if (msg[0] != KX_CODEC_H264 && msg[0] != KX_CODEC_HEVC) return KX_PARAM_SETS_BAD_CODEC;
  if (msg[1] == 0 || msg[1] > KX_PARAM_SETS_MAX) return KX_PARAM_SETS_BAD_COUNT;
  out->codec = msg[0];
  out->count = msg[1];
  std::size_t at = 2;
  for (int i = 0; i < out->count; ++i) {
    if (len - at < 4) return KX_PARAM_SETS_BAD_LENGTH;
    const std::uint32_t size = kx_big_endian_read32(msg + at);
    at += 4;
    if (size == 0 || size > len - at) return KX_PARAM_SETS_BAD_LENGTH;
    out->set[i] = msg + at;
    out->size[i] = size;
    at += size;
  }
  return check_kinds(out);
}

std::vector<std::uint8_t> kx_param_sets_annexb(const kx_param_sets* sets) {
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < sets->count; ++i) {
    stream.insert(stream.end(), kStartCode, kStartCode + 4);
    stream.insert(stream.end(), sets->set[i], sets->set[i] + sets->size[i]);
  }
  return stream;
}
