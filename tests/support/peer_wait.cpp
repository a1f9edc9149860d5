#include "tests/support/peer_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Polls `fd` for input until `deadline`: true once it is readable (data, end of stream, error).
bool readableBy(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read that follows reports the error
  }
}

}  // namespace

ssize_t readWithin(int fd, void* buffer, std::size_t size, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (!readableBy(fd, deadline)) {
      ADD_FAILURE() << "nothing to read on fd " << fd << " within " << patience.count() << " ms";
      errno = ETIMEDOUT;
      return -1;
    }
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return got;
  }
}

int acceptWithin(int listener, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (!readableBy(listener, deadline)) {
      ADD_FAILURE() << "no connection to accept on fd " << listener << " within " << patience.count() << " ms";
      errno = ETIMEDOUT;
      return -1;
    }
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return fd;
  }
}

std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  int status = 0;
  for (;;) {
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return status;
    if (reaped < 0 && errno != EINTR) return std::nullopt;  // not our child, or already reaped
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "child " << pid << " still running after " << patience.count() << " ms: killed";
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

}  // namespace qv::test
