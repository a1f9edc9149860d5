#pragma once
// One display server per test with a 1920x1080 main display at the root's origin and a maximum root of
// 8192x4096: in memory, or on a private Xvfb whose root has been shrunk to the main display.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/display_server.h"
#include "platform/display/memory_display_server.h"
#include "platform/display/x11_display_server.h"
#include "tests/support/xvfb_server.h"

namespace qv::display::test {

class MemoryBackend {
 public:
  bool start(std::string* error);
  DisplayServer& server() { return *server_; }
  void loseServer() { server_->disconnect(); }

 private:
  std::unique_ptr<MemoryDisplayServer> server_;
};

class X11Backend {
 public:
  bool start(std::string* error);
  DisplayServer& server() { return *server_; }
  // The number stays taken, so the display server cannot reach another test's server on it.
  void loseServer() { xvfb_->crashKeepingNumber(); }
  // Kills the X server as a crash would and starts it again on the same display number, prepared as at
  // the start; the display server is left to notice.
  bool restartServer(std::string* error);
  // ":N" of this test's server.
  const std::string& display() const { return xvfb_->display(); }
  // Runs xrandr against this test's server; true when it exited with 0.
  bool xrandr(const std::string& arguments);

 private:
  std::unique_ptr<qv::test::XvfbServer> xvfb_;
  bool prepare(std::string* error);

  std::unique_ptr<X11DisplayServer> server_;
};

// Collects reconfiguration reports from any thread and waits for one to arrive.
class ReportRecorder {
 public:
  explicit ReportRecorder(DisplayServer& server);
  ~ReportRecorder();
  // True once a report for `id` with every bit of `flags` has arrived (within a generous bound).
  bool waitFor(DisplayID id, ChangeFlags flags);
  bool seen(DisplayID id, ChangeFlags flags);
  // The first display reported with every bit of `flags`; 0 when none arrived within the bound.
  DisplayID waitForAny(ChangeFlags flags);
  void clear();

 private:
  bool seenLocked(DisplayID id, ChangeFlags flags) const;
  DisplayID firstLocked(ChangeFlags flags) const;

  DisplayServer& server_;
  CallbackToken token_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<DisplayID, ChangeFlags>> reports_;
};

}  // namespace qv::display::test
