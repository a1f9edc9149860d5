#include "receiver/audio/mic_convert.h"

#include <algorithm>
#include <cmath>

namespace {

std::int16_t to_s16(float v) {
  if (!(v == v)) v = 0.0f;  // NaN
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lround(v * 32767.0f));
}

void put_s16(std::vector<std::uint8_t>& out, std::int16_t s) {
  const auto u = static_cast<std::uint16_t>(s);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

float sample(const float* interleaved, unsigned channels, std::size_t frame, unsigned channel) {
  return interleaved[frame * channels + channel];
}

}  // namespace

void kx_mic_convert(const float* interleaved, std::size_t frames, unsigned channels, double rate,
                    std::vector<std::uint8_t>& out) {
  if (frames == 0 || channels == 0 || !(rate > 0)) return;
  const unsigned right = channels > 1 ? 1 : 0;
  if (std::fabs(rate - KX_MIC_OUTPUT_RATE) <= 1.0) {
    out.reserve(out.size() + frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
      put_s16(out, to_s16(sample(interleaved, channels, i, 0)));
      put_s16(out, to_s16(sample(interleaved, channels, i, right)));
    }
    return;
  }
  const auto out_frames = static_cast<std::size_t>(std::llround(KX_MIC_OUTPUT_RATE / rate * static_cast<double>(frames)));
  if (out_frames == 0) return;
  const double step = static_cast<double>(frames) / static_cast<double>(out_frames);
  out.reserve(out.size() + out_frames * 4);
  for (std::size_t i = 0; i < out_frames; ++i) {
    const double p = static_cast<double>(i) * step;
    const std::size_t o = std::min(static_cast<std::size_t>(p), frames - 1);
    const std::size_t next = o + 1 < frames ? o + 1 : o;
    const auto t = static_cast<float>(p - static_cast<double>(o));
    for (unsigned ch : {0u, right}) {
      const float a = sample(interleaved, channels, o, ch);
      const float b = sample(interleaved, channels, next, ch);
      put_s16(out, to_s16(a + (b - a) * t));
    }
  }
}
