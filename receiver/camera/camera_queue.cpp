#include "receiver/camera/camera_queue.h"

#include "receiver/link/packet_types.h"

namespace {

kx_camera_packet& newest(kx_camera_queue* queue) {
  return queue->entries[(queue->head + queue->count - 1) % KX_CAMERA_QUEUE_SLOTS];
}

// Empties the queue; a key frame keeps the parameter sets queued just before it.
void make_room_for_key(kx_camera_queue* queue, std::uint8_t type) {
  kx_camera_packet kept;
  const bool keep = type == KX_PKT_CAMERA_FRAME && newest(queue).type == KX_PKT_CAMERA_PARAMETER_SETS;
  if (keep) kept = std::move(newest(queue));
  kx_camera_queue_clear(queue);
  if (keep) {
    queue->entries[0] = std::move(kept);
    queue->count = 1;
  }
}

}  // namespace

int kx_camera_queue_push(kx_camera_queue* queue, std::uint8_t type, const std::uint8_t* bytes, std::size_t size,
                         bool key) {
  if (queue->count == KX_CAMERA_QUEUE_SLOTS) {
    if (type != KX_PKT_CAMERA_PARAMETER_SETS && !key) return 0;
    make_room_for_key(queue, type);
  }
  kx_camera_packet& slot = queue->entries[(queue->head + queue->count) % KX_CAMERA_QUEUE_SLOTS];
  slot.type = type;
  slot.bytes.assign(bytes, bytes + size);
  ++queue->count;
  return 1;
}

int kx_camera_queue_pop(kx_camera_queue* queue, kx_camera_packet* out) {
  if (queue->count == 0) return 0;
  *out = std::move(queue->entries[queue->head]);
  queue->entries[queue->head].bytes.clear();
  queue->head = (queue->head + 1) % KX_CAMERA_QUEUE_SLOTS;
  --queue->count;
  return 1;
}

void kx_camera_queue_clear(kx_camera_queue* queue) {
  for (kx_camera_packet& slot : queue->entries) slot.bytes.clear();
  queue->head = 0;
  queue->count = 0;
}
