#include "receiver/audio/playback_ring.h"

#include <algorithm>
#include <cstring>

namespace {

std::size_t round_up_to_frame(std::size_t n) { return (n + KX_PCM_FRAME_BYTES - 1) / KX_PCM_FRAME_BYTES * KX_PCM_FRAME_BYTES; }

}  // namespace

void kx_playback_ring_push(kx_playback_ring* ring, const std::uint8_t* bytes, std::size_t len) {
  if (len < KX_PCM_FRAME_BYTES) return;
  len -= len % KX_PCM_FRAME_BYTES;
  if (ring->fill + len > KX_PLAYBACK_KEEP_BYTES) {
    const std::size_t drop = std::min(round_up_to_frame(ring->fill + len - KX_PLAYBACK_KEEP_BYTES), ring->fill);
    ring->read = (ring->read + drop) % KX_PLAYBACK_RING_BYTES;
    ring->fill -= drop;
  }
  if (ring->fill + len > KX_PLAYBACK_RING_BYTES) return;
  const std::size_t first = std::min(len, KX_PLAYBACK_RING_BYTES - ring->write);
  std::memcpy(ring->buf.data() + ring->write, bytes, first);
  std::memcpy(ring->buf.data(), bytes + first, len - first);
  ring->write = (ring->write + len) % KX_PLAYBACK_RING_BYTES;
  ring->fill += len;
}

void kx_playback_ring_read(kx_playback_ring* ring, std::uint8_t* out, std::size_t len) {
  const std::size_t take = std::min(len, ring->fill);
  const std::size_t first = std::min(take, KX_PLAYBACK_RING_BYTES - ring->read);
  std::memcpy(out, ring->buf.data() + ring->read, first);
  std::memcpy(out + first, ring->buf.data(), take - first);
  ring->read = (ring->read + take) % KX_PLAYBACK_RING_BYTES;
  ring->fill -= take;
  std::memset(out + take, 0, len - take);
}

void kx_playback_ring_clear(kx_playback_ring* ring) {
  ring->write = 0;
  ring->read = 0;
  ring->fill = 0;
}
