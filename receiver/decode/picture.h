#pragma once
// A picture handed from decoding to presentation, with the colour facts the presenter needs.

#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"

// A rectangle of a picture, in its pixels.
struct kx_picture_rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// More changed rectangles than this count as a whole new picture.
inline constexpr std::size_t KX_PICTURE_MAX_CHANGED = 1024;

struct kx_picture {
  qv::pixel::PixelBufferRef buffer;  // NV12 (video) or BGRA (tile delta)
  int full_range = 0;                // NV12: 1 full range, 0 video range (16…235); BT.709 either way
  int wide_gamut = 0;                // NV12: the sender marked the frame as wide gamut
  // What differs from the picture before it: all of it when `whole`, else the `changed` rectangles.
  bool whole = true;
  std::vector<kx_picture_rect> changed;
};
