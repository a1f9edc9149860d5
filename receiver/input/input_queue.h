#pragma once
// The window fallback's queue of local input events: a ring of 128 that, when full, gives up motion and
// scroll first and never loses a key silently.

#include "receiver/input/input_event.h"

inline constexpr int KX_INPUT_QUEUE_CAPACITY = 128;

struct kx_input_queue {
  kx_local_input_event items[KX_INPUT_QUEUE_CAPACITY] = {};
  int head = 0;  // the oldest
  int count = 0;
};

// 1 when appended. Full: the oldest motion or scroll element makes room (1); without one, an arriving motion
// or scroll is dropped (0) and anything else empties the queue down to one "deactivate input control" (-1).
int kx_input_queue_push(kx_input_queue* q, const kx_local_input_event& e);
// 1 with the oldest element in `out`, 0 when empty.
int kx_input_queue_pop(kx_input_queue* q, kx_local_input_event* out);
void kx_input_queue_clear(kx_input_queue* q);
