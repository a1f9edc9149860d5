#include "platform/capture/rect_ops.h"

#include <algorithm>

namespace qv::capture {

bool isEmpty(const Rect& rect) { return rect.width <= 0 || rect.height <= 0; }

long long area(const Rect& rect) {
  return isEmpty(rect) ? 0 : static_cast<long long>(rect.width) * rect.height;
}

Rect intersection(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return Rect{};
  return Rect{left, top, right - left, bottom - top};
}

Rect boundingBox(const std::vector<Rect>& rects) {
  bool any = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  for (const Rect& r : rects) {
    if (isEmpty(r)) continue;
    if (!any) {
      left = r.x, top = r.y, right = r.x + r.width, bottom = r.y + r.height;
      any = true;
      continue;
    }
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  return any ? Rect{left, top, right - left, bottom - top} : Rect{};
}

Rect translated(const Rect& rect, int originX, int originY) {
  return Rect{rect.x - originX, rect.y - originY, rect.width, rect.height};
}

std::vector<Rect> clippedRects(const std::vector<Rect>& rects, const Rect& bounds, std::size_t maxCount) {
  std::vector<Rect> result;
  result.reserve(rects.size());
  for (const Rect& r : rects) {
    const Rect clipped = intersection(r, bounds);
    if (!isEmpty(clipped)) result.push_back(clipped);
  }
  if (result.size() > maxCount) return {boundingBox(result)};
  return result;
}

}  // namespace qv::capture
