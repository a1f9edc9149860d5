#pragma once
// The coded picture size an H.264 or HEVC sequence parameter set declares, read before any decoder sees
// it so that a stream larger than the panel is refused before memory is spent on it.

#include <cstddef>
#include <cstdint>

// `nal` is the whole SPS NAL unit, header included; `codec` is KX_CODEC_H264 or KX_CODEC_HEVC. 0 with the
// size in luma samples (before cropping), or -1 when the set is cut short or malformed.
int kx_sps_size(std::uint8_t codec, const std::uint8_t* nal, std::size_t len, std::uint32_t* width,
                std::uint32_t* height);
