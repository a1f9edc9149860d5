#pragma once
// Another source's pictures at a different size: each picture is scaled to fit the configured size with
// its aspect ratio kept, centred on black, and its changed rectangles are mapped along (grown by the
// filter's reach). Used when the stream's size is not the captured display's.

#include <memory>

#include "platform/capture/frame_source.h"
#include "platform/capture/picture_fit.h"
#include "platform/pixelbuffer/pixel_buffer_pool.h"

namespace qv::capture {

class ScaledFrameSource final : public FrameSource {
 public:
  // `configuration` is the output: its size, BGRA, and the queue depth of the scaled pictures. The inner
  // source delivers BGRA at its own size.
  ScaledFrameSource(std::unique_ptr<FrameSource> inner, FrameSourceConfiguration configuration);
  ~ScaledFrameSource() override;

  std::optional<std::string> start(FrameHandler onFrame, ErrorHandler onError) override;
  void stop() override;
  const FrameSourceConfiguration& configuration() const override { return configuration_; }

 private:
  void deliver(const Frame& frame, const FrameHandler& onFrame);

  std::unique_ptr<FrameSource> inner_;
  FrameSourceConfiguration configuration_;
  std::shared_ptr<qv::pixel::PixelBufferPool> pool_;
  bool missedFrame_ = false;  // a picture was skipped: the next one counts as changed everywhere
};

}  // namespace qv::capture
