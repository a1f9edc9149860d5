#pragma once
// A program the test runs, stopped by its process id. Its standard output can be read through a pipe.

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/peer_wait.h"

extern char** environ;

namespace qv::dnssd::test {

class Child {
 public:
  explicit Child(std::vector<std::string> arguments, bool readOutput = false) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput && ::pipe(pipeEnds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    output_ = pipeEnds[0];
  }
  ~Child() {
    stop();
    if (output_ >= 0) ::close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0; }

  // The next line the program writes; waits until it comes or the program ends (the test fails when the
  // program stays silent for five seconds).
  std::string readLine() {
    std::string line;
    char c;
    while (output_ >= 0 && qv::test::readWithin(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    qv::test::reapWithin(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

}  // namespace qv::dnssd::test
