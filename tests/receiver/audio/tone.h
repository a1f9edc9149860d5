#pragma once
// Tones for the audio tests: 16-bit stereo PCM at 48 kHz, and the frequency of recorded PCM.

#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace tone {

inline std::vector<std::uint8_t> pcm(double hz, std::size_t frames, std::size_t first_frame = 0, double amplitude = 0.5) {
  std::vector<std::uint8_t> out(frames * 4);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(first_frame + i) / 48000.0;
    const auto s = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * t)));
    for (int ch = 0; ch < 2; ++ch) {
      out[i * 4 + ch * 2] = static_cast<std::uint8_t>(s & 0xFF);
      out[i * 4 + ch * 2 + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(s) >> 8) & 0xFF);
    }
  }
  return out;
}

inline std::int16_t left(const std::vector<std::uint8_t>& pcm, std::size_t frame) {
  return static_cast<std::int16_t>(pcm[frame * 4] | (pcm[frame * 4 + 1] << 8));
}

// The frequency of the loud part of 48 kHz stereo PCM, from the left channel's upward zero crossings; 0
// when under `min_frames` frames are loud.
inline double frequency(const std::vector<std::uint8_t>& pcm, std::size_t min_frames = 4800) {
  const std::size_t frames = pcm.size() / 4;
  std::size_t first = frames, last = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    if (std::abs(left(pcm, i)) > 4000) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first >= last || last - first < min_frames) return 0;
  std::size_t crossings = 0, first_cross = 0, last_cross = 0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (left(pcm, i - 1) < 0 && left(pcm, i) >= 0) {
      if (crossings == 0) first_cross = i;
      last_cross = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * 48000.0 / static_cast<double>(last_cross - first_cross);
}

// The median of the frequencies of 50 ms windows, so that a gap or a drop (a starved player, a ring that
// overflowed) spoils one window rather than the estimate; 0 without enough loud windows.
inline double median_frequency(const std::vector<std::uint8_t>& pcm) {
  constexpr std::size_t kWindowBytes = 2400 * 4;
  std::vector<double> found;
  for (std::size_t at = 0; at + kWindowBytes <= pcm.size(); at += kWindowBytes) {
    const std::vector<std::uint8_t> window(pcm.begin() + at, pcm.begin() + at + kWindowBytes);
    const double hz = frequency(window, 1200);
    if (hz > 0) found.push_back(hz);
  }
  if (found.size() < 3) return 0;
  std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
  return found[found.size() / 2];
}

}  // namespace tone
