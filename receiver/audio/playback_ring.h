#pragma once
// The playback ring: the sender's system audio (48 kHz, 16-bit stereo) waiting for the audio device. It
// keeps only the newest 150 ms, so latency stays bounded when the sender produces faster than the device
// plays.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t KX_PLAYBACK_RING_BYTES = 192000;
inline constexpr std::size_t KX_PLAYBACK_KEEP_BYTES = 28800;  // 150 ms
inline constexpr std::size_t KX_PCM_FRAME_BYTES = 4;          // two 16-bit samples

struct kx_playback_ring {
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(KX_PLAYBACK_RING_BYTES);
  std::size_t write = 0;
  std::size_t read = 0;
  std::size_t fill = 0;
};

// Appends one packet: cut to whole frames, the oldest bytes dropped beyond the kept 150 ms; a packet that
// would not fit the ring at all is dropped. Packets under one frame are ignored.
void kx_playback_ring_push(kx_playback_ring* ring, const std::uint8_t* bytes, std::size_t len);
// Fills `out` with the oldest bytes and the rest with silence.
void kx_playback_ring_read(kx_playback_ring* ring, std::uint8_t* out, std::size_t len);
void kx_playback_ring_clear(kx_playback_ring* ring);
