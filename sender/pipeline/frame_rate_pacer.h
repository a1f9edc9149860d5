#pragma once
// Thins frames to the preset's rate: a frame is let through once its deadline has come, and the next
// deadline follows the cadence unless the frame was more than one interval late.

#include <cstdint>
#include <optional>

struct KXFrameRatePacer {
  static constexpr std::int64_t kDeadlineToleranceNs = 100000;  // 1/10000 s

  std::int64_t frameIntervalNs = 0;  // 0 or less: no pacing
  std::int64_t deadlineToleranceNs = kDeadlineToleranceNs;
  std::optional<std::int64_t> nextDeadlineNs;

  static KXFrameRatePacer forFrameRate(int framesPerSecond);

  // Whether the frame presented at `presentationNs` goes on.
  bool shouldEmit(std::int64_t presentationNs);
};
