#include "sender/pipeline/cursor_stream_position.h"

#include <algorithm>

#include "platform/capture/picture_fit.h"

namespace {

// One axis in whole numbers, so that a picture the display fills exactly maps without rounding drift:
// (offset + p × fitted / side) / pictureSide × nominalSide, truncated.
std::int64_t mapped(int p, int side, int offset, int fitted, int pictureSide, int nominalSide) {
  const std::int64_t clamped = std::clamp(p, 0, side);
  const std::int64_t numerator = (std::int64_t{offset} * side + clamped * fitted) * nominalSide;
  return numerator / (std::int64_t{pictureSide} * side);
}

}  // namespace

KXCursorStreamPoint kxCursorStreamPoint(int x, int y, KXStreamDimensions display, KXStreamDimensions picture,
                                        KXStreamDimensions nominal) {
  const qv::capture::Rect fit = qv::capture::fittedRect(display.width, display.height, picture.width, picture.height);
  return {mapped(x, display.width, fit.x, fit.width, picture.width, nominal.width),
          mapped(y, display.height, fit.y, fit.height, picture.height, nominal.height)};
}
