#pragma once
// Recording from this machine's default audio input (the audio server's default source) as 32-bit float
// samples at the source's own rate and channel count.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qv::audio {

struct InputFormat {
  double rate = 0;
  unsigned channels = 0;
};

struct InputOptions {
  // Records through the server's echo canceller, set up for this stream and removed with it.
  bool echoCancellation = false;
  // Frames per delivered block (the server may deliver other sizes).
  std::size_t blockFrames = 960;
};

// Interleaved samples, `frames` frames of `format.channels` samples each; on the stream's own thread.
using InputBlockHandler = std::function<void(const float* interleaved, std::size_t frames, const InputFormat& format)>;

// A running recording; destroying it stops it, and no block is delivered after the destructor returns.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual InputFormat format() const = 0;
  // The source recorded from, for logs.
  virtual std::string sourceName() const = 0;
};

}  // namespace qv::audio
