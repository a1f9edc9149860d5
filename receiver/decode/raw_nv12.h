#pragma once
// Raw NV12 frames (0x22): a 17-byte header, then the luma plane and the interleaved CbCr plane (an odd
// side rounds the chroma up). The header is checked against the payload before any plane is read.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "receiver/decode/log_once.h"
#include "receiver/decode/picture.h"

inline constexpr std::size_t KX_RAW_NV12_HEADER_BYTES = 17;
inline constexpr std::uint32_t KX_RAW_NV12_MAX_SIDE = 8192;
inline constexpr std::uint32_t KX_RAW_NV12_MAX_STRIDE = 16384;
inline constexpr std::uint8_t KX_RAW_NV12_FORMAT_VIDEO = 1;
inline constexpr std::uint8_t KX_RAW_NV12_FORMAT_FULL_WIDE = 2;  // full range and wide gamut

enum {
  KX_RAW_NV12_SHORT = -1,
  KX_RAW_NV12_BAD_FORMAT = -2,
  KX_RAW_NV12_BAD_SIZE = -3,
  KX_RAW_NV12_BAD_STRIDE = -4,
  KX_RAW_NV12_PLANES_SHORT = -5,
  KX_RAW_NV12_NO_MEMORY = -6,
};

// Wraps the planes inside `payload` as an NV12 picture without copying them. `release` runs exactly once:
// at once when the frame is refused, else when the last reference to the picture dies, so the payload
// must stay valid until then. 0, or a negative KX_RAW_NV12_* reason (logged once per kind into `log`).
int kx_raw_nv12_wrap(const std::uint8_t* payload, std::size_t len, std::function<void()> release,
                     kx_log_once* log, kx_picture* out);
