#pragma once
// A frame source that draws the synthetic scene instead of grabbing a screen. Tests drive it a frame
// at a time with emitFrame(); tools let it run on its own thread at the configured frame interval.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture/frame_source.h"
#include "platform/pixelbuffer/pixel_buffer_pool.h"

namespace qv::capture {

class SyntheticFrameSource final : public FrameSource {
 public:
  enum class Pacing {
    manual,     // frames only when emitFrame() is called, on the caller's thread
    ownThread,  // start() runs a thread that emits a frame every minimumFrameIntervalNs
  };

  SyntheticFrameSource(FrameSourceConfiguration configuration, Pacing pacing);
  ~SyntheticFrameSource() override;

  // Fails for a format other than BGRA or a size the buffers cannot have.
  std::optional<std::string> start(FrameHandler onFrame, ErrorHandler onError) override;
  void stop() override;
  const FrameSourceConfiguration& configuration() const override { return configuration_; }

  // Draws the next frame and delivers it synchronously; the handler must not call stop(). The frame index advances even when no buffer
  // is free, in which case the frame is skipped and false is returned; also false when not started.
  bool emitFrame(std::int64_t timestampNs);

 private:
  void run();

  FrameSourceConfiguration configuration_;
  Pacing pacing_;
  std::shared_ptr<qv::pixel::PixelBufferPool> pool_;
  FrameHandler onFrame_;
  std::int64_t nextIndex_ = 0;
  std::int64_t lastDelivered_ = -1;

  std::mutex mutex_;  // guards running_ and serialises emitFrame against stop()
  std::condition_variable stopped_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace qv::capture
