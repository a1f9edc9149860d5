#include "frame_rate_pacer.h"

KXFrameRatePacer KXFrameRatePacer::forFrameRate(int framesPerSecond) {
  KXFrameRatePacer pacer;
  if (framesPerSecond > 0) pacer.frameIntervalNs = 1'000'000'000 / framesPerSecond;
  return pacer;
}

bool KXFrameRatePacer::shouldEmit(std::int64_t presentationNs) {
  const std::int64_t interval = frameIntervalNs;
  if (interval <= 0) return true;
  if (!nextDeadlineNs || presentationNs < *nextDeadlineNs - interval) {
    // First frame, or the clock went back by more than an interval.
    nextDeadlineNs = presentationNs + interval;
    return true;
  }
  if (presentationNs + deadlineToleranceNs < *nextDeadlineNs) return false;
  if (presentationNs - *nextDeadlineNs > interval) {
    nextDeadlineNs = presentationNs + interval;
  } else {
    *nextDeadlineNs += interval;
  }
  return true;
}
