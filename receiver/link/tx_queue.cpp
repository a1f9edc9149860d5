#include "receiver/link/tx_queue.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "receiver/log/log.h"

namespace {

// Bytes written, 0 when the socket would block, -1 when the peer is gone or failed.
ssize_t write_some(int fd, const std::uint8_t* bytes, std::size_t len) {
  for (;;) {
    const ssize_t n = send(fd, bytes, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

}  // namespace

int kx_tx_queue_init(kx_tx_queue* queue, std::size_t size) {
  *queue = kx_tx_queue{};
  if (size == 0) return -1;
  queue->buf = static_cast<std::uint8_t*>(std::malloc(size));
  if (queue->buf == nullptr) return -1;
  queue->cap = size;
  return 0;
}

void kx_tx_queue_clear(kx_tx_queue* queue) {
  queue->write_idx = 0;
  queue->read_idx = 0;
  queue->held = 0;
  queue->stall_start_ms = 0;
}

void kx_tx_queue_free(kx_tx_queue* queue) {
  std::free(queue->buf);
  *queue = kx_tx_queue{};
}

int kx_tx_queue_send(kx_tx_queue* queue, int fd, const std::uint8_t* bytes, std::size_t len, std::uint64_t now_ms) {
  if (queue->held == 0) {
    while (len > 0) {
      const ssize_t n = write_some(fd, bytes, len);
      if (n < 0) return -1;
      if (n == 0) break;
      bytes += n;
      len -= static_cast<std::size_t>(n);
    }
    if (len == 0) {
      queue->stall_start_ms = 0;
      return 0;
    }
  }
  if (len > queue->cap - queue->held) {
    kx_log_error(KX_LOG_NET, "TX ring buffer full (%zu bytes); dropping stalled peer", queue->cap);
    return -1;
  }
  const std::size_t first = len < queue->cap - queue->write_idx ? len : queue->cap - queue->write_idx;
  std::memcpy(queue->buf + queue->write_idx, bytes, first);
  std::memcpy(queue->buf, bytes + first, len - first);
  queue->write_idx = (queue->write_idx + len) % queue->cap;
  queue->held += len;
  return kx_tx_queue_flush(queue, fd, now_ms);
}

int kx_tx_queue_flush(kx_tx_queue* queue, int fd, std::uint64_t now_ms) {
  if (queue->held == 0) {
    queue->stall_start_ms = 0;
    return 0;
  }
  bool progress = false;
  while (queue->held > 0) {
    const std::size_t contiguous = queue->cap - queue->read_idx < queue->held ? queue->cap - queue->read_idx : queue->held;
    const ssize_t n = write_some(fd, queue->buf + queue->read_idx, contiguous);
    if (n < 0) return -1;
    if (n == 0) break;
    progress = true;
    queue->read_idx = (queue->read_idx + static_cast<std::size_t>(n)) % queue->cap;
    queue->held -= static_cast<std::size_t>(n);
  }
  if (queue->held == 0) {
    queue->stall_start_ms = 0;
    return 0;
  }
  if (!progress && queue->stall_start_ms != 0) {
    if (now_ms >= queue->stall_start_ms && now_ms - queue->stall_start_ms >= KX_TX_STALL_LIMIT_MS) {
      kx_log_error(KX_LOG_NET, "non-blocking TX stalled for %ums; closing peer",
                   static_cast<unsigned>(KX_TX_STALL_LIMIT_MS));
      return -1;
    }
    return 0;
  }
  queue->stall_start_ms = now_ms;
  return 0;
}
