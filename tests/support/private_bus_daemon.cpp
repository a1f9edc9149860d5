#include "tests/support/private_bus_daemon.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/child_process.h"

namespace qv::test {
namespace {

// The daemon prints its address at once; this only bounds one that hangs.
constexpr int kStartTimeoutMs = 20000;

pid_t spawn(const std::string& folder, int writeFd) {
  std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--address=unix:dir=" + folder, "--print-address=" + std::to_string(writeFd)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("dbus-daemon", argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

std::unique_ptr<PrivateBusDaemon> PrivateBusDaemon::start(std::string* error) {
  const auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return nullptr;
  };
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-bus-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return fail("no temporary folder for the bus");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe failed");
  // Only the write end crosses exec, so a closed pipe means the daemon itself exited.
  fcntl(fds[1], F_SETFD, 0);
  const pid_t pid = spawn(pattern, fds[1]);
  close(fds[1]);
  const std::string address = pid > 0 ? readFirstLine(fds[0], kStartTimeoutMs) : std::string();
  close(fds[0]);
  if (address.empty()) {
    stopChild(pid);
    std::filesystem::remove_all(pattern);
    return fail(pid > 0 ? "dbus-daemon gave no address" : "fork failed");
  }
  return std::unique_ptr<PrivateBusDaemon>(new PrivateBusDaemon(pid, pattern, address));
}

PrivateBusDaemon::~PrivateBusDaemon() {
  stopChild(pid_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace qv::test
