#pragma once
// Helpers for the servers a test starts as child processes (Xvfb, dbus-daemon): reading the first line a
// child writes to a pipe (a display number, a bus address) without hanging on a child that never writes,
// and ending a child by pid.

#include <sys/types.h>

#include <string>

namespace qv::test {

// The first line from `fd`, without its newline; empty when the writer closes the pipe first or
// `timeoutMs` passes.
std::string readFirstLine(int fd, int timeoutMs);

// Sends SIGTERM to `pid` (nothing for pid <= 0) and reaps it (killed, and the test failed, when it ignores
// the signal).
void stopChild(pid_t pid);

}  // namespace qv::test
