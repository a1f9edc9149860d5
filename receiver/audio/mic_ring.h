#pragma once
// The microphone ring: converted PCM waiting for the main loop (about 341 ms); the oldest audio goes first.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KX_MIC_RING_BYTES = 65536;

struct kx_mic_ring {
  std::uint8_t buf[KX_MIC_RING_BYTES];
  std::uint16_t head = 0;  // next write
  std::uint16_t tail = 0;  // next read
  std::size_t fill = 0;
};

// Appends whole frames; a block of a whole ring or more leaves its last 65536 bytes, a block that does not
// fit drops the oldest frames first.
void kx_mic_ring_push(kx_mic_ring* ring, const std::uint8_t* bytes, std::size_t len);
// Takes up to `capacity` bytes, whole frames only; the number taken.
std::size_t kx_mic_ring_drain(kx_mic_ring* ring, std::uint8_t* out, std::size_t capacity);
void kx_mic_ring_clear(kx_mic_ring* ring);
