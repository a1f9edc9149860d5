#include "adaptive_bitrate_controller.h"

#include <algorithm>

namespace {

constexpr int kCleanWindowsPerStep = 3;
constexpr std::int64_t kProportionalStepCeiling = 16000000;
constexpr std::int64_t kFixedStep = 2000000;

}  // namespace

KZAdaptiveBitrateController KZAdaptiveBitrateController::starting(std::int64_t minimum, std::int64_t maximum) {
  return {minimum, maximum, maximum, 0};
}

std::optional<std::int64_t> KZAdaptiveBitrateController::evaluate(int pendingPackets, int droppedThisWindow) {
  const std::int64_t before = currentBitRate;
  if (pendingPackets > 2 || (pendingPackets >= 1 && droppedThisWindow >= 1)) {
    cleanWindows = 0;
    currentBitRate = std::max(minBitRate, currentBitRate * 75 / 100);
  } else if (pendingPackets != 0) {
    cleanWindows = 0;
  } else {
    cleanWindows += 1;
    if (cleanWindows >= kCleanWindowsPerStep && currentBitRate < maxBitRate) {
      const std::int64_t step = maxBitRate >= kProportionalStepCeiling ? maxBitRate / 8 : kFixedStep;
      currentBitRate = std::min(currentBitRate + step, maxBitRate);
      cleanWindows = 0;
    }
  }
  if (currentBitRate == before) return std::nullopt;
  return currentBitRate;
}
