#include "encoder_pressure.h"

#include <algorithm>

namespace {

constexpr int kSecondsPerStretch = 5;
constexpr std::size_t kStretchesKept = 6;
constexpr int kMinimumOffered = 50;
constexpr int kBusyPercent = 15;
constexpr long kBusyStretchesToStruggle = 2;  // more than this many

}  // namespace

void KZEncoderPressure::record(int offeredFrames, int busyDrops) {
  if (isStruggling) return;
  offered += std::max(offeredFrames, 0);
  busy += std::max(busyDrops, 0);
  seconds += 1;
  if (seconds < kSecondsPerStretch) return;
  const bool busyStretch = offered >= kMinimumOffered && busy * 100 >= offered * kBusyPercent;
  stretches.push_back(busyStretch);
  if (stretches.size() > kStretchesKept) stretches.erase(stretches.begin());
  offered = 0;
  busy = 0;
  seconds = 0;
  if (std::count(stretches.begin(), stretches.end(), true) > kBusyStretchesToStruggle) isStruggling = true;
}
