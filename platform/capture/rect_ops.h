#pragma once
// Rectangle arithmetic for damage: clipping to the captured area and folding long lists.

#include <vector>

#include "platform/capture/frame_source.h"

namespace qv::capture {

bool isEmpty(const Rect& rect);
long long area(const Rect& rect);
// The common part of two rectangles; empty (zero size) when they do not overlap.
Rect intersection(const Rect& a, const Rect& b);
// The smallest rectangle holding every non-empty rectangle of the list; empty for an empty list.
Rect boundingBox(const std::vector<Rect>& rects);
// Moves a rectangle by (-originX, -originY).
Rect translated(const Rect& rect, int originX, int originY);
// Clips every rectangle to `bounds`, drops empty ones, and folds the list into its bounding box when it
// is longer than `maxCount` (many small copies cost more than one larger one).
std::vector<Rect> clippedRects(const std::vector<Rect>& rects, const Rect& bounds, std::size_t maxCount);

}  // namespace qv::capture
