#include "tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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

pid_t spawn(const XvfbServer::Options& options, int writeFd) {
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                             std::to_string(options.depth);
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(writeFd), "-screen", "0", screen,
                                   "-nolisten", "tcp", "-noreset"};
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

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(const Options& options, std::string* error) {
  std::string lastError = "Xvfb did not start";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      lastError = "pipe failed";
      break;
    }
    // Only the write end crosses exec, so a closed pipe means the server itself exited.
    fcntl(fds[1], F_SETFD, 0);
    const pid_t pid = spawn(options, fds[1]);
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      lastError = "fork failed";
      break;
    }
    const std::string number = readFirstLine(fds[0], kStartTimeoutMs);
    close(fds[0]);
    if (number.empty()) {
      stopChild(pid);
      lastError = "Xvfb exited before it listened (attempt " + std::to_string(attempt + 1) + ")";
      continue;
    }
    const std::string display = ":" + number;
    if (!acceptsClients(display)) {
      stopChild(pid);
      lastError = "Xvfb " + display + " refused a client";
      continue;
    }
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, display));
  }
  if (error) *error = lastError;
  return nullptr;
}

XvfbServer::~XvfbServer() { stopChild(pid_); }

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
