#pragma once
// The real quorvastine-receiver program, started for one test (headless unless the environment given
// names a video driver) and stopped with SIGTERM.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace interop {

class ReceiverProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts the program with `args`, its data and preference folders below `home`, standard output and
  // error in home/stdout.txt and home/stderr.txt. `environment` adds to or replaces the defaults.
  ReceiverProcess(const std::filesystem::path& home, const std::vector<std::string>& args,
                  const Environment& environment = {});
  ~ReceiverProcess();

  // Sends SIGTERM and waits; the exit status, or -1 when it did not exit normally.
  int stop();
  // Kills it with SIGKILL (no goodbye to any peer) and waits.
  void kill();
  // Waits for the program to exit by itself; the exit status, or -1. A program still running after ten
  // seconds is killed and fails the test.
  int wait();

  std::string stdout_text() const;
  std::string stderr_text() const;
  // The port it says it listens on, once it says so within thirty seconds; 0 when it does not.
  int listening_port() const;

 private:
  std::filesystem::path home_;
  pid_t pid_ = -1;
};

// Polls `done` until it holds or thirty seconds pass; its last answer.
bool wait_for(const std::function<bool()>& done);

// Connects to 127.0.0.1:port, retrying for up to thirty seconds while the program starts. -1 on failure.
int connect_with_retry(int port);

}  // namespace interop
