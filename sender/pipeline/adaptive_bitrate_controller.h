#pragma once
// Lowers the encoder's bit rate while packets back up on a network link and raises it after clean seconds.

#include <cstdint>
#include <optional>

struct KZAdaptiveBitrateController {
  std::int64_t minBitRate = 0;
  std::int64_t maxBitRate = 0;
  std::int64_t currentBitRate = 0;
  int cleanWindows = 0;

  // Starts at the ceiling.
  static KZAdaptiveBitrateController starting(std::int64_t minimum, std::int64_t maximum);

  // One window: `pendingPackets` pending now, `droppedThisWindow` frames dropped before encoding since the
  // last call. The new rate when it changed.
  std::optional<std::int64_t> evaluate(int pendingPackets, int droppedThisWindow);
};
