#include "platform/capture/worker_stop.h"

#include <unistd.h>

#include <cstdint>

namespace qv::capture {

void stopWorker(std::atomic<bool>& stopRequested, int wakeFd, std::thread& thread) {
  stopRequested.store(true);
  const std::uint64_t one = 1;
  // Fails only when the counter is already set, which wakes the loop just the same.
  const ssize_t written = ::write(wakeFd, &one, sizeof one);
  static_cast<void>(written);
  if (thread.get_id() == std::this_thread::get_id()) {
    // Called from a handler: the loop ends when the handler returns and the thread frees its state.
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace qv::capture
