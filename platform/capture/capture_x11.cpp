#include "platform/capture/capture_x11.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/capture/capture_x11_loop.h"
#include "platform/capture/worker_stop.h"

namespace qv::capture {

struct X11FrameSource::Running {
  std::unique_ptr<X11CaptureLoop> loop;
  std::atomic<bool> stopRequested{false};
  int wakeFd = -1;
  std::thread thread;

  ~Running() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

X11FrameSource::X11FrameSource(X11CaptureTarget target, FrameSourceConfiguration configuration)
    : target_(std::move(target)), configuration_(configuration) {}

X11FrameSource::~X11FrameSource() { stop(); }

std::optional<std::string> X11FrameSource::start(FrameHandler onFrame, ErrorHandler onError) {
  if (running_) return "capture already started";
  std::string error;
  auto running = std::make_shared<Running>();
  running->loop = X11CaptureLoop::open(target_, configuration_, &error);
  if (!running->loop) return error;
  running->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (running->wakeFd < 0) return std::string("eventfd failed: ") + std::strerror(errno);
  running->thread = std::thread([state = running, onFrame = std::move(onFrame), onError = std::move(onError)] {
    state->loop->run(onFrame, onError, state->stopRequested, state->wakeFd);
  });
  running_ = std::move(running);
  return std::nullopt;
}

void X11FrameSource::stop() {
  if (!running_) return;
  stopWorker(running_->stopRequested, running_->wakeFd, running_->thread);
  running_.reset();
}

}  // namespace qv::capture
