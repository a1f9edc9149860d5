#pragma once
// The parameter-set message (0x20): codec marker, count, then each set behind its 4-byte big-endian
// length. Parsing only points into the message.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::uint8_t KX_CODEC_H264 = 1;
inline constexpr std::uint8_t KX_CODEC_HEVC = 2;
inline constexpr int KX_PARAM_SETS_MAX = 32;

enum {
  KX_PARAM_SETS_SHORT = -1,
  KX_PARAM_SETS_BAD_CODEC = -2,
  KX_PARAM_SETS_BAD_COUNT = -3,
  KX_PARAM_SETS_BAD_LENGTH = -4,  // a zero length, one above 65535 or an overrun
  KX_PARAM_SETS_BAD_KIND = -5,    // a set that is no VPS/SPS/PPS, or one of those missing
  KX_PARAM_SETS_TOO_LARGE = -6,   // the SPS declares a picture larger than allowed
};

struct kx_param_sets {
  std::uint8_t codec = 0;
  int count = 0;
  const std::uint8_t* set[KX_PARAM_SETS_MAX] = {};
  std::uint32_t size[KX_PARAM_SETS_MAX] = {};
};

// 0, or a negative KX_PARAM_SETS_* reason.
int kx_param_sets_parse(const std::uint8_t* msg, std::size_t len, kx_param_sets* out);
// The sets as the codec's configuration record (H.264 avcC, HEVC hvcC) with 4-byte NAL lengths: the
// decoder's extradata, so that access units go to it as they arrive, behind their lengths.
std::vector<std::uint8_t> kx_param_sets_config_record(const kx_param_sets* sets);
// The SPS of parsed sets.
int kx_param_sets_sps_index(const kx_param_sets* sets);
