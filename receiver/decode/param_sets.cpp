#include "receiver/decode/param_sets.h"

#include "receiver/wire/big_endian.h"

namespace {

constexpr std::uint8_t kLengthSizeMinusOne = 3;
constexpr std::uint32_t kMaxSetBytes = 0xffff;  // the configuration records' 16-bit lengths
constexpr std::size_t kHvccProfileBytes = 12;  // profile, compatibility, constraints, level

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

void put16(std::vector<std::uint8_t>* out, std::size_t v) {
  out->push_back(static_cast<std::uint8_t>(v >> 8));
  out->push_back(static_cast<std::uint8_t>(v));
}

// The sets of one NAL type behind their 16-bit lengths; `count` receives how many there were.
std::vector<std::uint8_t> sets_of_type(const kx_param_sets* sets, int type, int* count) {
  std::vector<std::uint8_t> out;
  *count = 0;
  for (int i = 0; i < sets->count; ++i) {
    if (nal_type(sets->codec, sets->set[i]) != type) continue;
    put16(&out, sets->size[i]);
    out.insert(out.end(), sets->set[i], sets->set[i] + sets->size[i]);
    ++*count;
  }
  return out;
}

std::vector<std::uint8_t> avcc(const kx_param_sets* sets) {
  const std::uint8_t* sps = sets->set[kx_param_sets_sps_index(sets)];
  const std::uint32_t sps_size = sets->size[kx_param_sets_sps_index(sets)];
  int sps_count = 0, pps_count = 0;
  const std::vector<std::uint8_t> spss = sets_of_type(sets, 7, &sps_count);
  const std::vector<std::uint8_t> ppss = sets_of_type(sets, 8, &pps_count);
  std::vector<std::uint8_t> out{1, sps_size > 1 ? sps[1] : std::uint8_t{0}, sps_size > 2 ? sps[2] : std::uint8_t{0},
                                sps_size > 3 ? sps[3] : std::uint8_t{0}, 0xfc | kLengthSizeMinusOne,
                                static_cast<std::uint8_t>(0xe0 | sps_count)};
  out.insert(out.end(), spss.begin(), spss.end());
  out.push_back(static_cast<std::uint8_t>(pps_count));
  out.insert(out.end(), ppss.begin(), ppss.end());
  return out;
}

// The profile fields are copied from the SPS as they stand; the decoder reads only the NAL arrays.
std::vector<std::uint8_t> hvcc(const kx_param_sets* sets) {
  const int sps = kx_param_sets_sps_index(sets);
  std::vector<std::uint8_t> out{1};
  for (std::size_t i = 0; i < kHvccProfileBytes; ++i) out.push_back(sets->size[sps] > 3 + i ? sets->set[sps][3 + i] : 0);
  const std::uint8_t rest[] = {0xf0, 0x00, 0xfc, 0xfd, 0xf8, 0xf8, 0x00, 0x00, kLengthSizeMinusOne, 3};
  out.insert(out.end(), rest, rest + sizeof rest);
  for (int type = 32; type <= 34; ++type) {
    int count = 0;
    const std::vector<std::uint8_t> nals = sets_of_type(sets, type, &count);
    out.push_back(static_cast<std::uint8_t>(0x80 | type));
    put16(&out, static_cast<std::size_t>(count));
    out.insert(out.end(), nals.begin(), nals.end());
  }
  return out;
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
    if (size == 0 || size > len - at || size > kMaxSetBytes) return KX_PARAM_SETS_BAD_LENGTH;
    out->set[i] = msg + at;
    out->size[i] = size;
    at += size;
  }
  return check_kinds(out);
}

int kx_param_sets_sps_index(const kx_param_sets* sets) {
  const int sps = sets->codec == KX_CODEC_HEVC ? 33 : 7;
  for (int i = 0; i < sets->count; ++i) {
    if (nal_type(sets->codec, sets->set[i]) == sps) return i;
  }
  return -1;  // parsed sets always hold one
}

std::vector<std::uint8_t> kx_param_sets_config_record(const kx_param_sets* sets) {
  return sets->codec == KX_CODEC_HEVC ? hvcc(sets) : avcc(sets);
}
