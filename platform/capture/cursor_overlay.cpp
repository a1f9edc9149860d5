#include "platform/capture/cursor_overlay.h"

#include "platform/capture/rect_ops.h"

namespace qv::capture {

Rect coveredRect(const CursorOverlay& overlay, int pictureWidth, int pictureHeight) {
  return intersection(Rect{overlay.x, overlay.y, overlay.width, overlay.height},
                      Rect{0, 0, pictureWidth, pictureHeight});
}

namespace {

std::uint32_t blendChannel(std::uint32_t source, std::uint32_t destination, std::uint32_t inverseAlpha) {
  const std::uint32_t value = source + (destination * inverseAlpha + 127) / 255;
  return value > 255 ? 255 : value;
}

std::uint32_t blendPixel(std::uint32_t source, std::uint32_t destination) {
  const std::uint32_t alpha = source >> 24;
  if (alpha == 255) return source | 0xff000000u;
  if (alpha == 0 && (source & 0x00ffffffu) == 0) return destination;
  const std::uint32_t inverse = 255 - alpha;
  const std::uint32_t r = blendChannel((source >> 16) & 0xff, (destination >> 16) & 0xff, inverse);
  const std::uint32_t g = blendChannel((source >> 8) & 0xff, (destination >> 8) & 0xff, inverse);
  const std::uint32_t b = blendChannel(source & 0xff, destination & 0xff, inverse);
  return 0xff000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

void compositeCursor(qv::pixel::PixelBuffer& picture, const CursorOverlay& overlay) {
  const Rect covered = coveredRect(overlay, picture.width(), picture.height());
  if (isEmpty(covered)) return;
  const auto& plane = picture.plane(0);
  for (int row = covered.y; row < covered.y + covered.height; ++row) {
    auto* target = reinterpret_cast<std::uint32_t*>(plane.data + static_cast<std::size_t>(row) * plane.stride);
    const std::uint32_t* source =
        overlay.premultipliedArgb.data() + static_cast<std::size_t>(row - overlay.y) * overlay.width;
    for (int column = covered.x; column < covered.x + covered.width; ++column) {
      target[column] = blendPixel(source[column - overlay.x], target[column]);
    }
  }
}

}  // namespace qv::capture
