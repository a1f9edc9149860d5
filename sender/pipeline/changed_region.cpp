#include "changed_region.h"

void KXChangedRegion::add(const std::optional<std::vector<qv::capture::Rect>>& rects) {
  if (!rects_) return;
  if (!rects || rects_->size() + rects->size() > kMaxRects) {
    rects_.reset();
    return;
  }
  rects_->insert(rects_->end(), rects->begin(), rects->end());
}
