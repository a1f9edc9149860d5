#pragma once
// A private Xvfb for one test: the server picks a free display number itself (-displayfd), so parallel
// tests never share or race for one. The server is ready when start() returns and is killed by pid.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class XvfbServer {
 public:
  struct Options {
    int width = 1920;
    int height = 1080;
    int depth = 24;
    std::vector<std::string> extraArguments;
  };

  // Starts a server; nullptr with `error` filled when no server came up after a few attempts.
  static std::unique_ptr<XvfbServer> start(const Options& options, std::string* error = nullptr);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Kills the server as a crash would and starts a new one with the same options on the same display
  // number; false with `error` filled when the new one did not come up.
  bool restart(std::string* error = nullptr);
  // Kills the server as a crash would and keeps its display number taken (its lock file names this
  // process) until this object goes, so that no other test's server comes up where a client would
  // reconnect.
  void crashKeepingNumber();

  // ":N", for XOpenDisplay or the DISPLAY variable.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  XvfbServer(pid_t pid, std::string display, Options options)
      : pid_(pid), display_(std::move(display)), options_(std::move(options)) {}
  pid_t pid_;
  std::string display_;
  Options options_;
  bool holdsLock_ = false;
};

// Sets DISPLAY for its lifetime and restores the previous value afterwards.
class ScopedDisplayVariable {
 public:
  explicit ScopedDisplayVariable(const std::string& display);
  ~ScopedDisplayVariable();
  ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
  ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

 private:
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace qv::test
