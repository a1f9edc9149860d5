#pragma once
// A picture handed from decoding to presentation, with the colour facts the presenter needs.

#include "platform/pixelbuffer/pixel_buffer.h"

struct kx_picture {
  qv::pixel::PixelBufferRef buffer;  // NV12 (video) or BGRA (tile delta)
  int full_range = 0;                // NV12: 1 full range, 0 video range (16…235); BT.709 either way
  int wide_gamut = 0;                // NV12: the sender marked the frame as wide gamut
};
