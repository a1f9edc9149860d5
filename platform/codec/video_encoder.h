#pragma once
// A real-time video encoder session, with no codec library's types in it: the best encoder this machine
// has for the codec (a hardware one when a render node opens, else a software one tuned for zero
// latency), no B-frames, no frame delay, BT.709 primaries and transfer, tagged with the matrix of the
// BGRA→NV12 conversion (nv12_conversion.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::codec {

enum class VideoCodec { h264, hevc };

struct EncoderSettings {
  VideoCodec codec = VideoCodec::h264;
  int width = 0;
  int height = 0;
  int frameRate = 60;
  int keyFrameInterval = 60;             // frames
  double keyFrameIntervalSeconds = 1.0;  // whichever limit comes first
  std::int64_t averageBitRate = 0;       // bits per second
  // Peak data rate in bytes over one second (a VBV bound); none leaves only the average.
  std::optional<std::int64_t> peakBytesPerSecond;
  bool prioritizeSpeed = true;
  double quality = 0.85;  // 0…1: bounds how fine the encoder's quantiser may go on an easy picture
};

// One encoded picture: NAL units, each behind its 4-byte big-endian length, without in-band parameter
// sets. A key frame carries its parameter sets apart (SPS, PPS; or VPS, SPS, PPS), each without start
// code or length.
struct EncodedFrame {
  std::vector<std::uint8_t> accessUnit;
  bool keyFrame = false;
  std::vector<std::vector<std::uint8_t>> parameterSets;
  std::int64_t presentationTimeNs = 0;
};

struct EncodeOutput {
  bool ok = false;  // false: the encoder failed on this frame (no data)
  std::optional<EncodedFrame> frame;  // absent when ok and the encoder produced nothing for the input
};

class VideoEncoder {
 public:
  // Called once per submitted frame, in submission order, on the encoder's own thread.
  using OutputHandler = std::function<void(EncodeOutput)>;

  // Frames not yet started are dropped without output; flush() first to complete them.
  virtual ~VideoEncoder() = default;
  // Submits one BGRA or NV12 picture of the configured size. False when it could not be submitted
  // (then no output follows for it).
  virtual bool encode(const qv::pixel::PixelBufferRef& picture, std::int64_t presentationTimeNs,
                      bool forceKeyFrame) = 0;
  // Changes the average rate for the frames that follow (at the latest from the next key frame on); false
  // when the encoder cannot.
  virtual bool setAverageBitRate(std::int64_t bitsPerSecond) = 0;
  // Completes every pending frame (their outputs are delivered before this returns).
  virtual void flush() = 0;
  // The implementation in use, for logs ("h264_vaapi", "libx264", …).
  virtual std::string implementationName() const = 0;
};

// The best encoder for `settings`, or nullptr with `error` set. The choice of implementation is made once
// per codec and size and logged.
std::unique_ptr<VideoEncoder> createVideoEncoder(const EncoderSettings& settings,
                                                 VideoEncoder::OutputHandler onOutput, std::string* error);

}  // namespace qv::codec
