#pragma once
// The VideoEncoder over an opened libavcodec encoder: frames are converted and encoded in submission
// order on one worker thread, which also calls the output handler.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/codec/encoder_context.h"
#include "platform/codec/video_encoder.h"
#include "platform/pixelbuffer/pixel_buffer_pool.h"

struct AVFrame;

namespace qv::codec {

class FfmpegVideoEncoder final : public VideoEncoder {
 public:
  FfmpegVideoEncoder(const EncoderSettings& settings, std::unique_ptr<OpenedEncoder> encoder,
                     OutputHandler onOutput);
  ~FfmpegVideoEncoder() override;

  bool encode(const qv::pixel::PixelBufferRef& picture, std::int64_t presentationTimeNs,
              bool forceKeyFrame) override;
  // No encoder here takes a new average rate while it runs (libx264 through libavcodec keeps spending at
  // the old rate), so the encoder is opened again with it where a key frame is due anyway: the new one
  // starts with that key frame.
  bool setAverageBitRate(std::int64_t bitsPerSecond) override;
  void flush() override;
  std::string implementationName() const override;

 private:
  struct Job {
    qv::pixel::PixelBufferRef picture;
    std::int64_t presentationTimeNs = 0;
    bool forceKeyFrame = false;
  };

  void workerLoop();
  EncodeOutput encodeJob(const Job& job);
  void applyRequestedBitRate(bool keyFrameDue);
  qv::pixel::PixelBufferRef asNV12(const qv::pixel::PixelBufferRef& picture);
  bool fillFrame(const qv::pixel::PixelBufferRef& nv12, AVFrame* frame);
  std::optional<EncodedFrame> collectPackets(std::int64_t presentationTimeNs, bool* failed);

  EncoderSettings settings_;
  std::unique_ptr<OpenedEncoder> encoder_;
  OutputHandler onOutput_;
  std::shared_ptr<qv::pixel::PixelBufferPool> nv12Pool_;
  std::vector<std::vector<std::uint8_t>> globalParameterSets_;
  std::int64_t frameIndex_ = 0;
  std::int64_t framesSinceKeyFrame_ = 0;
  std::atomic<std::int64_t> requestedBitRate_{0};
  std::int64_t pendingReopenBitRate_ = 0;  // waits for the next key frame
  bool reopenFailed_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace qv::codec
