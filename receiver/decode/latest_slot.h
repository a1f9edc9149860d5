#pragma once
// The one-frame hand-off from the decode worker to the main loop: a newer picture replaces one not yet
// taken, and the replacement counts as skipped and takes over what the replaced one changed.

#include <cstdint>
#include <mutex>

#include "receiver/decode/picture.h"

struct kx_latest_slot {
  std::mutex mutex;
  kx_picture picture;  // buffer empty when no frame waits
  std::uint64_t decoded = 0;
  std::uint64_t skipped = 0;
};

void kx_latest_slot_put(kx_latest_slot* slot, kx_picture* picture);
// 0 with the waiting picture, -1 when none waits; either way hands out and zeroes both counters.
int kx_latest_slot_take(kx_latest_slot* slot, kx_picture* picture, std::uint64_t* decoded, std::uint64_t* skipped);
// Drops a waiting picture without counting it (session end).
void kx_latest_slot_clear(kx_latest_slot* slot);
