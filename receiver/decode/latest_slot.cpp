#include "receiver/decode/latest_slot.h"

#include <utility>

void kx_latest_slot_put(kx_latest_slot* slot, kx_picture* picture) {
  kx_picture replaced;
  {
    std::lock_guard lock(slot->mutex);
    ++slot->decoded;
    if (slot->picture.buffer) ++slot->skipped;
    replaced = std::exchange(slot->picture, std::move(*picture));
  }
  // `replaced` is released here, outside the lock: its release may free a decoder frame.
}

int kx_latest_slot_take(kx_latest_slot* slot, kx_picture* picture, std::uint64_t* decoded, std::uint64_t* skipped) {
  std::lock_guard lock(slot->mutex);
  *decoded = std::exchange(slot->decoded, 0);
  *skipped = std::exchange(slot->skipped, 0);
  if (!slot->picture.buffer) return -1;
  *picture = std::exchange(slot->picture, kx_picture{});
  return 0;
}

void kx_latest_slot_clear(kx_latest_slot* slot) {
  kx_picture dropped;
  std::lock_guard lock(slot->mutex);
  dropped = std::exchange(slot->picture, kx_picture{});
}
