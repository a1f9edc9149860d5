#pragma once
// Where the pointer goes in a cursor packet. The receiver places it at x / width and y / height of its
// picture, with width and height the preset's nominal size, whatever size the stream really has; a display
// whose shape differs from the stream's sits in it fitted between black bars.

#include <cstdint>

#include "sender/model/capture_types.h"

struct KXCursorStreamPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const KXCursorStreamPoint&) const = default;
};

// The pointer at (x, y) of a display (pixels from its top left) as a point of `nominal`, for a stream
// picture of size `picture` that shows the display fitted. A pointer outside the display is pinned to its
// nearest edge. All sizes must be positive.
KXCursorStreamPoint kxCursorStreamPoint(int x, int y, KXStreamDimensions display, KXStreamDimensions picture,
                                        KXStreamDimensions nominal);
