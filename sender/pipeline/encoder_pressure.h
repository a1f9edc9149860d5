#pragma once
// Whether the encoder keeps refusing frames: judged over 5-second stretches, latched once 3 of the last 6
// were busy.

#include <vector>

struct KZEncoderPressure {
  std::vector<bool> stretches;  // oldest first, at most 6
  int offered = 0;
  int busy = 0;
  int seconds = 0;
  bool isStruggling = false;

  // One second's increase of offered frames and of refusals for a full encoder.
  void record(int offeredFrames, int busyDrops);

  bool operator==(const KZEncoderPressure&) const = default;
};
