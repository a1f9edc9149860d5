#pragma once
// The rectangles that changed since the last frame the tile encoder saw, summed over the frames that were
// dropped in between, so that skipping untouched tiles never misses a change.

#include <optional>
#include <vector>

#include "platform/capture/frame_source.h"

class KXChangedRegion {
 public:
  // Past this many rectangles the region counts as unknown (the whole picture is compared).
  static constexpr std::size_t kMaxRects = 1024;

  // Adds one frame's rectangles; none means the source could not tell.
  void add(const std::optional<std::vector<qv::capture::Rect>>& rects);
  // None when some change is unknown.
  const std::optional<std::vector<qv::capture::Rect>>& rects() const { return rects_; }
  // After a frame has been coded: nothing changed since.
  void clear() { rects_.emplace(); }

 private:
  std::optional<std::vector<qv::capture::Rect>> rects_{std::in_place};
};
