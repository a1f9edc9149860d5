#include "receiver/input/input_queue.h"

namespace {

bool droppable(std::uint32_t kind) { return kind >= KX_INPUT_MOVE && kind <= KX_INPUT_SCROLL; }

kx_local_input_event& at(kx_input_queue* q, int i) { return q->items[(q->head + i) % KX_INPUT_QUEUE_CAPACITY]; }

void append(kx_input_queue* q, const kx_local_input_event& e) {
  at(q, q->count) = e;
  ++q->count;
}

}  // namespace

int kx_input_queue_push(kx_input_queue* q, const kx_local_input_event& e) {
  if (q->count < KX_INPUT_QUEUE_CAPACITY) {
    append(q, e);
    return 1;
  }
  for (int i = 0; i < q->count; ++i) {
    if (!droppable(at(q, i).kind)) continue;
    for (int j = i; j + 1 < q->count; ++j) at(q, j) = at(q, j + 1);
    --q->count;
    append(q, e);
    return 1;
  }
  if (droppable(e.kind)) return 0;
  // Keys and buttons would be lost out of order: hand the control back instead.
  kx_input_queue_clear(q);
  kx_local_input_event deactivate;
  deactivate.kind = KX_INPUT_DEACTIVATE;
  append(q, deactivate);
  return -1;
}

int kx_input_queue_pop(kx_input_queue* q, kx_local_input_event* out) {
  if (q->count == 0) return 0;
  *out = q->items[q->head];
  q->head = (q->head + 1) % KX_INPUT_QUEUE_CAPACITY;
  --q->count;
  return 1;
}

void kx_input_queue_clear(kx_input_queue* q) {
  q->head = 0;
  q->count = 0;
}
