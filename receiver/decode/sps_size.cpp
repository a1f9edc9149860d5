#include "receiver/decode/sps_size.h"

#include <vector>

#include "receiver/decode/param_sets.h"

namespace {

// Larger exp-Golomb prefixes than this cannot describe a valid field.
constexpr int kMaxGolombZeros = 31;
constexpr std::uint64_t kBadValue = ~std::uint64_t{0};

// Bits of the NAL payload with the emulation-prevention bytes taken out; reads past the end fail.
class bit_reader {
 public:
  bit_reader(const std::uint8_t* data, std::size_t len) {
    int zeros = 0;
    for (std::size_t i = 0; i < len; ++i) {
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      bytes_.push_back(data[i]);
    }
  }

  bool failed() const { return failed_; }

  std::uint64_t bits(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (at_ >= bytes_.size() * 8) {
        failed_ = true;
        return kBadValue;
      }
      v = v << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
      ++at_;
    }
    return v;
  }

  std::uint64_t ue() {
    int zeros = 0;
    while (bits(1) == 0) {
      if (++zeros > kMaxGolombZeros) failed_ = true;
      if (failed_) return kBadValue;
    }
    if (failed_) return kBadValue;
    return (std::uint64_t{1} << zeros) - 1 + bits(zeros);
  }

  void skip_se() { ue(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

bool high_profile(std::uint64_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: return true;
    default: return false;
  }
}

void skip_scaling_list(bit_reader* r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && !r->failed(); ++j) {
    if (next != 0) {
      const std::uint64_t code = r->ue();
      const std::int64_t delta = code % 2 != 0 ? static_cast<std::int64_t>((code + 1) / 2) : -static_cast<std::int64_t>(code / 2);
      next = static_cast<int>((last + delta + 256) % 256);
    }
    last = next == 0 ? last : next;
  }
}

int h264_size(bit_reader* r, std::uint32_t* width, std::uint32_t* height) {
  const std::uint64_t profile = r->bits(8);
  r->bits(16);  // constraint flags, level
  r->ue();      // seq_parameter_set_id
  if (high_profile(profile)) {
    const std::uint64_t chroma_format = r->ue();
    if (chroma_format == 3) r->bits(1);
    r->ue();
    r->ue();
    r->bits(1);
    if (r->bits(1) == 1) {
      for (int i = 0; i < (chroma_format != 3 ? 8 : 12) && !r->failed(); ++i) {
        if (r->bits(1) == 1) skip_scaling_list(r, i < 6 ? 16 : 64);
      }
    }
  }
  r->ue();  // log2_max_frame_num_minus4
  const std::uint64_t poc_type = r->ue();
  if (poc_type == 0) {
    r->ue();
  } else if (poc_type == 1) {
    r->bits(1);
    r->skip_se();
    r->skip_se();
    const std::uint64_t cycle = r->ue();
    for (std::uint64_t i = 0; i < cycle && !r->failed(); ++i) r->skip_se();
  }
  r->ue();      // max_num_ref_frames
  r->bits(1);   // gaps_in_frame_num_value_allowed_flag
  const std::uint64_t mbs_wide = r->ue() + 1;
  const std::uint64_t map_units_high = r->ue() + 1;
  const std::uint64_t frame_mbs_only = r->bits(1);
  if (r->failed() || mbs_wide > 0xffff || map_units_high > 0xffff) return -1;
  *width = static_cast<std::uint32_t>(mbs_wide * 16);
  *height = static_cast<std::uint32_t>(map_units_high * 16 * (frame_mbs_only != 0 ? 1 : 2));
  return 0;
}

int hevc_size(bit_reader* r, std::uint32_t* width, std::uint32_t* height) {
  r->bits(4);  // sps_video_parameter_set_id
  const int sub_layers = static_cast<int>(r->bits(3));
  r->bits(1);
  r->bits(96);  // general profile, tier and level
  bool profile_present[8] = {};
  bool level_present[8] = {};
  for (int i = 0; i < sub_layers; ++i) {
    profile_present[i] = r->bits(1) == 1;
    level_present[i] = r->bits(1) == 1;
  }
  if (sub_layers > 0) r->bits(2 * (8 - sub_layers));
  for (int i = 0; i < sub_layers; ++i) {
    if (profile_present[i]) r->bits(88);
    if (level_present[i]) r->bits(8);
  }
  r->ue();  // sps_seq_parameter_set_id
  if (r->ue() == 3) r->bits(1);
  const std::uint64_t w = r->ue();
  const std::uint64_t h = r->ue();
  if (r->failed() || w > 0xffffff || h > 0xffffff) return -1;
  *width = static_cast<std::uint32_t>(w);
  *height = static_cast<std::uint32_t>(h);
  return 0;
}

}  // namespace

int kx_sps_size(std::uint8_t codec, const std::uint8_t* nal, std::size_t len, std::uint32_t* width,
                std::uint32_t* height) {
  const std::size_t header = codec == KX_CODEC_HEVC ? 2 : 1;
  if (len <= header) return -1;
  bit_reader r(nal + header, len - header);
  return codec == KX_CODEC_HEVC ? hevc_size(&r, width, height) : h264_size(&r, width, height);
}
