#pragma once
// What a screen or display stream hands to the video pipeline: pictures in pooled, ref-counted buffers
// with their time, the stream's status and, when known, the rectangles that changed. The capture core
// sees only this interface, never the display server behind it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::capture {

// The stream's word on a sample, as a screen-capture stream reports it.
enum class FrameStatus {
  complete,   // a new picture
  idle,       // nothing changed since the last picture; no buffer
  blank,      // the display shows nothing; no buffer
  suspended,  // the stream is paused; no buffer
  started,    // the first picture of a stream
  stopped,    // the stream ended; no buffer
};

// True for the statuses that carry a picture.
constexpr bool canContainFrame(FrameStatus status) {
  return status == FrameStatus::complete || status == FrameStatus::started;
}

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Frame {
  FrameStatus status = FrameStatus::complete;
  // Monotonic time of the grab, in nanoseconds (CLOCK_MONOTONIC).
  std::int64_t timestampNs = 0;
  // Present when status can contain a frame.
  qv::pixel::PixelBufferRef buffer;
  // The rectangles that changed since the previous picture of this stream, in buffer pixels. Absent
  // when the source cannot tell (treat the whole picture as changed); an empty list means nothing did.
  std::optional<std::vector<Rect>> changedRects;
};

struct FrameSourceConfiguration {
  int width = 0;   // output size in pixels
  int height = 0;
  qv::pixel::PixelFormat format = qv::pixel::PixelFormat::BGRA;
  int queueDepth = 3;              // buffers in the pool: frames the consumer may hold at once
  std::int64_t minimumFrameIntervalNs = 1'000'000'000 / 60;
  bool showsCursor = false;        // composite the pointer into the picture
};

// Why a stream stopped by itself.
enum class StreamErrorKind {
  targetGone,  // the captured area left the screen (the root shrank under it)
  serverLost,  // the connection to the display server broke (the server reset or went away)
  failed,      // anything else
};

struct StreamError {
  StreamErrorKind kind = StreamErrorKind::failed;
  std::string description;
};

// A stream of frames. Frames and statuses are delivered on the source's own thread, one at a time;
// the error handler runs at most once, after which the source delivers nothing more.
class FrameSource {
 public:
  using FrameHandler = std::function<void(const Frame&)>;
  using ErrorHandler = std::function<void(const StreamError& error)>;

  virtual ~FrameSource() = default;
  // Starts delivering. Returns an error description, or nullopt on success.
  virtual std::optional<std::string> start(FrameHandler onFrame, ErrorHandler onError) = 0;
  // Stops delivering; no handler runs after stop() returns. Safe to call more than once.
  virtual void stop() = 0;
  virtual const FrameSourceConfiguration& configuration() const = 0;
};

}  // namespace qv::capture
