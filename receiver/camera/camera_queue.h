#pragma once
// The camera's outgoing packets (parameter sets 0x26, frames 0x27) waiting for the main loop: at most 6.
// Under pressure plain frames are dropped and a key frame is asked for, so the sender can always resume.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t KX_CAMERA_QUEUE_SLOTS = 6;

struct kx_camera_packet {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> bytes;
};

struct kx_camera_queue {
  kx_camera_packet entries[KX_CAMERA_QUEUE_SLOTS];
  std::size_t head = 0;  // oldest
  std::size_t count = 0;
};

// Appends a copy. With the queue full, a plain frame is dropped (result 0: the caller asks for a key
// frame); parameter sets or a key frame empty the queue first, keeping parameter sets queued last for the
// key frame that follows them. 1 when queued.
int kx_camera_queue_push(kx_camera_queue* queue, std::uint8_t type, const std::uint8_t* bytes, std::size_t size,
                         bool key);
// 1 with the oldest packet moved into `out`, 0 when empty.
int kx_camera_queue_pop(kx_camera_queue* queue, kx_camera_packet* out);
void kx_camera_queue_clear(kx_camera_queue* queue);
