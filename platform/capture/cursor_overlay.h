#pragma once
// Drawing the pointer into a captured picture: the display server keeps the cursor out of grabbed
// pixels, so a stream that shows the cursor composites it itself.

#include <cstdint>
#include <vector>

#include "platform/capture/frame_source.h"
#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::capture {

// A cursor image placed in picture coordinates. Pixels are premultiplied ARGB (0xAARRGGBB), row-major.
struct CursorOverlay {
  int x = 0;  // picture position of the image's top-left corner (pointer minus hotspot)
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> premultipliedArgb;
};

// The picture area the overlay covers, clipped to a picture of the given size.
Rect coveredRect(const CursorOverlay& overlay, int pictureWidth, int pictureHeight);

// Blends the overlay over a BGRA picture (source-over); the picture stays opaque.
void compositeCursor(qv::pixel::PixelBuffer& picture, const CursorOverlay& overlay);

}  // namespace qv::capture
