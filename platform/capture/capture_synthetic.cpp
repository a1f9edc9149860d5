#include "platform/capture/capture_synthetic.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "platform/capture/synthetic_scene.h"

namespace qv::capture {
namespace {

std::int64_t monotonicNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

SyntheticFrameSource::SyntheticFrameSource(FrameSourceConfiguration configuration, Pacing pacing)
    : configuration_(configuration), pacing_(pacing) {}

SyntheticFrameSource::~SyntheticFrameSource() { stop(); }

std::optional<std::string> SyntheticFrameSource::start(FrameHandler onFrame, ErrorHandler /*onError*/) {
  if (configuration_.format != qv::pixel::PixelFormat::BGRA) return "the synthetic source draws BGRA only";
  try {
    pool_ = qv::pixel::PixelBufferPool::create(configuration_.format, configuration_.width, configuration_.height,
                                               std::max(1, configuration_.queueDepth));
  } catch (const std::exception& failure) {
    return std::string("synthetic source buffers: ") + failure.what();
  }
  {
    std::lock_guard lock(mutex_);
    if (running_) return "already started";
    onFrame_ = std::move(onFrame);
    running_ = true;
  }
  if (pacing_ == Pacing::ownThread) thread_ = std::thread([this] { run(); });
  return std::nullopt;
}

void SyntheticFrameSource::stop() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SyntheticFrameSource::emitFrame(std::int64_t timestampNs) {
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  const std::int64_t index = nextIndex_++;
  qv::pixel::PixelBufferRef buffer = pool_->acquire();
  if (!buffer) return false;
  renderSyntheticScene(*buffer, index);
  Frame frame;
  frame.timestampNs = timestampNs;
  frame.buffer = std::move(buffer);
  if (lastDelivered_ < 0) {
    frame.status = FrameStatus::started;
  } else {
    frame.changedRects = syntheticSceneChanges(configuration_.width, configuration_.height, lastDelivered_, index);
  }
  lastDelivered_ = index;
  onFrame_(frame);
  return true;
}

void SyntheticFrameSource::run() {
  const auto interval = std::chrono::nanoseconds(std::max<std::int64_t>(1, configuration_.minimumFrameIntervalNs));
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    emitFrame(monotonicNowNs());
    next += interval;
    std::unique_lock lock(mutex_);
    if (stopped_.wait_until(lock, next, [this] { return !running_; })) return;
  }
}

}  // namespace qv::capture
