#pragma once
// The non-blocking send queue: what the socket refuses waits in a ring; a peer that lets the ring fill or
// accepts nothing for KX_TX_STALL_LIMIT_MS is to be dropped.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KX_TX_QUEUE_BYTES = 2097152;
inline constexpr std::uint64_t KX_TX_STALL_LIMIT_MS = 3000;

struct kx_tx_queue {
  std::uint8_t* buf = nullptr;
  std::size_t cap = 0;
  std::size_t write_idx = 0;
  std::size_t read_idx = 0;
  std::size_t held = 0;
  std::uint64_t stall_start_ms = 0;  // 0: not stalled
};

[[nodiscard]] int kx_tx_queue_init(kx_tx_queue* queue, std::size_t size);
void kx_tx_queue_clear(kx_tx_queue* queue);
void kx_tx_queue_free(kx_tx_queue* queue);
// 0, or -1 when the peer is to be dropped.
[[nodiscard]] int kx_tx_queue_send(kx_tx_queue* queue, int fd, const std::uint8_t* bytes, std::size_t len,
                                   std::uint64_t now_ms);
[[nodiscard]] int kx_tx_queue_flush(kx_tx_queue* queue, int fd, std::uint64_t now_ms);
