#include "platform/camera/camera_synthetic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/pixelbuffer/pixel_buffer_pool.h"

namespace qv::camera {
namespace {

constexpr int kPoolDepth = 4;

class SyntheticCamera final : public CameraSource {
 public:
  SyntheticCamera(const CameraRequest& request, FrameHandler onFrame)
      : pool_(qv::pixel::PixelBufferPool::create(qv::pixel::PixelFormat::NV12, request.width, request.height,
                                                 kPoolDepth)),
        interval_(std::chrono::nanoseconds(1000000000LL / std::max(1, request.frameRate))),
        onFrame_(std::move(onFrame)),
        thread_([this] { run(); }) {}

  ~SyntheticCamera() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::string name() const override { return "synthetic camera"; }

 private:
  void run() {
    auto due = std::chrono::steady_clock::now();
    for (std::int64_t index = 0;; ++index) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return stop_; })) return;
      }
      due += interval_;
      qv::pixel::PixelBufferRef frame = pool_->acquire();
      if (!frame) continue;  // every picture still in use downstream: skip one
      drawSyntheticCameraFrame(*frame, index);
      onFrame_(frame);
    }
  }

  std::shared_ptr<qv::pixel::PixelBufferPool> pool_;
  std::chrono::nanoseconds interval_;
  FrameHandler onFrame_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

void drawSyntheticCameraFrame(qv::pixel::PixelBuffer& nv12, std::int64_t index) {
  const qv::pixel::Plane& luma = nv12.plane(0);
  const qv::pixel::Plane& chroma = nv12.plane(1);
  const int w = nv12.width(), h = nv12.height();
  // A diagonal ramp drifting by two pixels a frame, with a bright square crossing it.
  const int shift = static_cast<int>((index * 2) % 256);
  const int box = std::max(2, h / 4);
  const int box_x = static_cast<int>((index * 4) % std::max(1, w - box));
  const int box_y = (h - box) / 2;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = luma.data + static_cast<std::size_t>(y) * luma.stride;
    for (int x = 0; x < w; ++x) {
      const int ramp = (x * 255 / std::max(1, w - 1) + y * 64 / std::max(1, h - 1) + shift) % 256;
      const int triangle = ramp < 128 ? ramp * 2 : (255 - ramp) * 2;
      const bool in_box = x >= box_x && x < box_x + box && y >= box_y && y < box_y + box;
      row[x] = static_cast<std::uint8_t>(in_box ? 220 : 32 + triangle * 160 / 255);
    }
  }
  for (int y = 0; y < chroma.height; ++y) {
    std::uint8_t* row = chroma.data + static_cast<std::size_t>(y) * chroma.stride;
    for (int x = 0; x < chroma.width; ++x) {
      row[2 * x] = static_cast<std::uint8_t>(96 + x * 64 / std::max(1, chroma.width - 1));
      row[2 * x + 1] = static_cast<std::uint8_t>(160 - y * 64 / std::max(1, chroma.height - 1));
    }
  }
}

OpenResult openSyntheticCamera(const CameraRequest& request, FrameHandler onFrame) {
  OpenResult result;
  if (request.width < 2 || request.height < 2 || request.width % 2 != 0 || request.height % 2 != 0) {
    result.failure = OpenFailure::failed;
    result.error = "the synthetic camera needs an even size";
    return result;
  }
  result.source = std::make_unique<SyntheticCamera>(request, std::move(onFrame));
  return result;
}

}  // namespace qv::camera
