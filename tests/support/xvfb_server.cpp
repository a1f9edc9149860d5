#include "tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/support/child_process.h"

namespace qv::test {
namespace {

constexpr int kAttempts = 5;
// Xvfb starts in under a second here; this only bounds a server that hangs.
constexpr int kStartTimeoutMs = 20000;

bool acceptsClients(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}

// On `display` (":N"), or on a free number the server picks when empty; it writes the number to `writeFd`
// once it listens.
pid_t spawn(const XvfbServer::Options& options, const std::string& display, int writeFd) {
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                             std::to_string(options.depth);
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(writeFd), "-screen", "0", screen,
                                   "-nolisten", "tcp", "-noreset"};
  if (!display.empty()) args.insert(args.begin() + 1, display);
  args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Quiet: a test's output shows the server's lines only when it fails to start.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  return pid;
}

// Starts one server and waits until it takes clients; its ":N", or empty with `error` filled.
std::pair<pid_t, std::string> startOnce(const XvfbServer::Options& options, const std::string& wanted,
                                        std::string* error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return {-1, {}};
  }
  // Only the write end crosses exec, so a closed pipe means the server itself exited.
  fcntl(fds[1], F_SETFD, 0);
  const pid_t pid = spawn(options, wanted, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    *error = "fork failed";
    return {-1, {}};
  }
  const std::string number = readFirstLine(fds[0], kStartTimeoutMs);
  close(fds[0]);
  if (number.empty()) {
    stopChild(pid);
    *error = "Xvfb exited before it listened";
    return {-1, {}};
  }
  const std::string display = ":" + number;
  if (!acceptsClients(display)) {
    stopChild(pid);
    *error = "Xvfb " + display + " refused a client";
    return {-1, {}};
  }
  return {pid, display};
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(const Options& options, std::string* error) {
  std::string lastError = "Xvfb did not start";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto [pid, display] = startOnce(options, {}, &lastError);
    if (pid > 0) return std::unique_ptr<XvfbServer>(new XvfbServer(pid, display, options));
    lastError += " (attempt " + std::to_string(attempt + 1) + ")";
  }
  if (error) *error = lastError;
  return nullptr;
}

bool XvfbServer::restart(std::string* error) {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // The killed server leaves its lock and socket, which the new one replaces; it starts at once, as a
  // server that picks its own number could take this one only in the moment between.
  std::string failure;
  const auto [pid, display] = startOnce(options_, display_, &failure);
  pid_ = pid;
  if (pid > 0) return true;
  if (error) *error = failure;
  return false;
}

void XvfbServer::crashKeepingNumber() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  const std::string number = display_.substr(1);
  ::unlink(("/tmp/.X11-unix/X" + number).c_str());
  // A server looking for a free number skips a lock whose process lives; the format is the server's own.
  const int fd = ::open(("/tmp/.X" + number + "-lock").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  holdsLock_ = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) stopChild(pid_);
  if (holdsLock_) ::unlink(("/tmp/.X" + display_.substr(1) + "-lock").c_str());
}

ScopedDisplayVariable::ScopedDisplayVariable(const std::string& display) {
  if (const char* previous = std::getenv("DISPLAY")) {
    hadPrevious_ = true;
    previous_ = previous;
  }
  setenv("DISPLAY", display.c_str(), 1);
}

ScopedDisplayVariable::~ScopedDisplayVariable() {
  if (hadPrevious_) {
    setenv("DISPLAY", previous_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace qv::test
