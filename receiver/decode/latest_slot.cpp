#include "receiver/decode/latest_slot.h"

#include <utility>

namespace {

// A picture that replaces one never shown changes what both changed.
void merge_changes(const kx_picture& replaced, kx_picture* picture) {
  picture->whole = picture->whole || replaced.whole ||
                   picture->changed.size() + replaced.changed.size() > KX_PICTURE_MAX_CHANGED;
  if (picture->whole) {
    picture->changed.clear();
    return;
  }
  picture->changed.insert(picture->changed.end(), replaced.changed.begin(), replaced.changed.end());
}

}  // namespace

void kx_latest_slot_put(kx_latest_slot* slot, kx_picture* picture) {
  kx_picture replaced;
  {
    std::lock_guard lock(slot->mutex);
    ++slot->decoded;
    if (slot->picture.buffer) {
      ++slot->skipped;
      merge_changes(slot->picture, picture);
    }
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
