#pragma once
// Microphone samples to the link's format: 32-bit float at any rate and channel count in, 48 kHz 16-bit
// little-endian stereo out (left = channel 0, right = channel 1, or channel 0 again for mono).

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr double KX_MIC_OUTPUT_RATE = 48000.0;

// Appends the converted frames of one interleaved block to `out`. Nothing for an empty block or a rate or
// channel count that is not positive. Rates within 1 Hz of 48000 pass frame for frame; others are
// resampled linearly.
void kx_mic_convert(const float* interleaved, std::size_t frames, unsigned channels, double rate,
                    std::vector<std::uint8_t>& out);
