#pragma once
// A thread that serves X connections until it is stopped. stop() always waits for the thread: it shuts the
// read side of each connection's socket first, so a body that waits for events, or is blocked on a reply
// from a server that stopped answering, returns at once instead of holding the join. The connections are
// of no further use after stop().

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::x11 {

class EventThread {
 public:
  EventThread() = default;
  // Stops and joins. Must not run on the thread itself: a thread cannot wait for its own end.
  ~EventThread();
  EventThread(const EventThread&) = delete;
  EventThread& operator=(const EventThread&) = delete;

  // Runs `body` on a new thread. `connections` are those the body reads from, not owned, and must
  // outlive the thread. The body waits with waitForEvents() and returns once stopRequested() is true.
  // Only when not running().
  void start(std::vector<xcb_connection_t*> connections, std::function<void()> body);
  // Ends the body and joins it. Called on the thread itself (a handler that stops its own source) it only
  // asks; the next stop() from another thread, or the destructor, joins.
  void stop();
  bool stopRequested() const { return stopRequested_.load(); }
  // From start() until the thread was joined.
  bool running() const { return thread_.joinable(); }

 private:
  std::vector<xcb_connection_t*> connections_;
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
};

// Waits until `connection` has something to read (or broke, or was shut by stop()) or `timeoutNs` passed;
// negative waits without limit. A signal ends the wait early. The failure as text when the wait failed.
std::optional<std::string> waitForEvents(xcb_connection_t* connection, std::int64_t timeoutNs);

}  // namespace qv::x11
