#pragma once
// Planar YUV 4:2:0 (a luma plane, then U and V at half width, half height and half stride) into an NV12
// buffer, cut to the buffer's size.

#include <cstddef>
#include <cstdint>

#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::camera {

// False when `bytes` is too short for a picture of the buffer's size with these strides.
bool convertYUV420ToNV12(const std::uint8_t* data, std::size_t bytes, std::size_t lumaStride, std::size_t rows,
                         qv::pixel::PixelBuffer& nv12);

}  // namespace qv::camera
