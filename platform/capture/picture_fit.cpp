#include "platform/capture/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace qv::capture {

Rect fittedRect(int width, int height, int outWidth, int outHeight) {
  if (width <= 0 || height <= 0) return {0, 0, outWidth, outHeight};
  const double scale = std::min(static_cast<double>(outWidth) / width, static_cast<double>(outHeight) / height);
  const int w = std::clamp(static_cast<int>(std::lround(width * scale)), 1, outWidth);
  const int h = std::clamp(static_cast<int>(std::lround(height * scale)), 1, outHeight);
  return {(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

}  // namespace qv::capture
