#include "platform/x11/event_thread.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <future>

namespace qv::x11 {

EventThread::~EventThread() { stop(); }

void EventThread::start(std::vector<xcb_connection_t*> connections, std::function<void()> body) {
  connections_ = std::move(connections);
  stopRequested_.store(false);
  // The body may stop its own thread at once: it waits until thread_ names it, else that stop is lost.
  std::promise<void> assigned;
  thread_ = std::thread([body = std::move(body), ready = assigned.get_future()]() {
    ready.wait();
    body();
  });
  assigned.set_value();
}

void EventThread::stop() {
  if (!thread_.joinable()) return;
  // A wake through a pipe would not reach a body blocked inside xcb waiting for a reply; an end of file on
  // the socket reaches both.
  if (!stopRequested_.exchange(true)) {
    for (xcb_connection_t* connection : connections_) ::shutdown(xcb_get_file_descriptor(connection), SHUT_RD);
  }
  if (thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::optional<std::string> waitForEvents(xcb_connection_t* connection, std::int64_t timeoutNs) {
  pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
  const timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000), static_cast<long>(timeoutNs % 1'000'000'000)};
  if (ppoll(&descriptor, 1, timeoutNs < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR) {
    return std::string("poll failed: ") + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace qv::x11
