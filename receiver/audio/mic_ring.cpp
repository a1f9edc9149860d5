#include "receiver/audio/mic_ring.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kFrameBytes = 4;

void copy_in(kx_mic_ring* ring, const std::uint8_t* bytes, std::size_t len) {
  const std::size_t first = std::min(len, KX_MIC_RING_BYTES - ring->head);
  std::memcpy(ring->buf + ring->head, bytes, first);
  std::memcpy(ring->buf, bytes + first, len - first);
  ring->head = static_cast<std::uint16_t>((ring->head + len) % KX_MIC_RING_BYTES);
  ring->fill += len;
}

}  // namespace

void kx_mic_ring_push(kx_mic_ring* ring, const std::uint8_t* bytes, std::size_t len) {
  len -= len % kFrameBytes;
  if (len == 0) return;
  if (len >= KX_MIC_RING_BYTES) {
    kx_mic_ring_clear(ring);
    copy_in(ring, bytes + len - KX_MIC_RING_BYTES, KX_MIC_RING_BYTES);
    return;
  }
  if (ring->fill + len > KX_MIC_RING_BYTES) {
    const std::size_t excess = ring->fill + len - KX_MIC_RING_BYTES;
    const std::size_t drop = std::min((excess + kFrameBytes - 1) / kFrameBytes * kFrameBytes, ring->fill);
    ring->tail = static_cast<std::uint16_t>((ring->tail + drop) % KX_MIC_RING_BYTES);
    ring->fill -= drop;
  }
  copy_in(ring, bytes, len);
}

std::size_t kx_mic_ring_drain(kx_mic_ring* ring, std::uint8_t* out, std::size_t capacity) {
  const std::size_t take = std::min(capacity - capacity % kFrameBytes, ring->fill);
  const std::size_t first = std::min(take, KX_MIC_RING_BYTES - ring->tail);
  std::memcpy(out, ring->buf + ring->tail, first);
  std::memcpy(out + first, ring->buf, take - first);
  ring->tail = static_cast<std::uint16_t>((ring->tail + take) % KX_MIC_RING_BYTES);
  ring->fill -= take;
  return take;
}

void kx_mic_ring_clear(kx_mic_ring* ring) {
  ring->head = 0;
  ring->tail = 0;
  ring->fill = 0;
}
