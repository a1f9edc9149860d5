#pragma once
// Waits on a peer the test does not control (a socket, a pipe, a child process), each with a deadline: a
// peer that never answers fails the test with a message within seconds instead of hanging it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>

namespace qv::test {

inline constexpr std::chrono::milliseconds kReadPatience{5000};
inline constexpr std::chrono::milliseconds kExitPatience{10000};

// Reads at most `size` bytes from a socket or pipe: the count, 0 at the end of the stream, or -1 on an
// error; when nothing comes within `patience` the test fails and it returns -1 with errno ETIMEDOUT.
ssize_t readWithin(int fd, void* buffer, std::size_t size, std::chrono::milliseconds patience = kReadPatience);

// Accepts the next connection on `listener`: the connected socket (close-on-exec), or -1; when nobody
// dials within `patience` the test fails.
int acceptWithin(int listener, std::chrono::milliseconds patience = kReadPatience);

// Reaps the child `pid`: its wait status; or, when it is still running after `patience`, the test fails,
// the child is killed and reaped, and there is no status.
std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds patience = kExitPatience);

}  // namespace qv::test
