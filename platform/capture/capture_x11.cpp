#include "platform/capture/capture_x11.h"

#include "platform/capture/capture_x11_loop.h"
#include "platform/x11/event_thread.h"

namespace qv::capture {

struct X11FrameSource::Running {
  std::unique_ptr<X11CaptureLoop> loop;
  x11::EventThread thread;  // last, so that it is joined before the loop goes
};

X11FrameSource::X11FrameSource(X11CaptureTarget target, FrameSourceConfiguration configuration)
    : target_(std::move(target)), configuration_(configuration) {}

X11FrameSource::~X11FrameSource() { stop(); }

std::optional<std::string> X11FrameSource::start(FrameHandler onFrame, ErrorHandler onError) {
  if (running_) return "capture already started";
  std::string error;
  auto running = std::make_unique<Running>();
  running->loop = X11CaptureLoop::open(target_, configuration_, &error);
  if (!running->loop) return error;
  running->thread.start(running->loop->connections(),
                        [state = running.get(), onFrame = std::move(onFrame), onError = std::move(onError)] {
                          state->loop->run(onFrame, onError, state->thread);
                        });
  running_ = std::move(running);
  return std::nullopt;
}

void X11FrameSource::stop() {
  if (!running_) return;
  running_->thread.stop();
  // Stopped from one of its own handlers, the thread still runs the loop: the next stop() joins it.
  if (!running_->thread.running()) running_.reset();
}

}  // namespace qv::capture
