#pragma once
// The system pointer for a session that draws the cursor on the receiver: where it is and what it looks
// like. No display-server types: positions are root pixels with the origin at the top left, y down.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::capture {

struct PointerPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const PointerPosition&, const PointerPosition&) = default;
};

// A cursor image in straight (not premultiplied) RGBA, 4 bytes a pixel, rows without padding.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::uint32_t serial = 0;  // changes whenever the system cursor changes
  std::vector<std::uint8_t> rgba;
};

// Handlers run on the source's own thread; the error handler at most once, after which nothing more
// is delivered.
class CursorSource {
 public:
  using PositionHandler = std::function<void(const PointerPosition&)>;
  using ImageHandler = std::function<void(const CursorImage&)>;
  using ErrorHandler = std::function<void(const std::string& description)>;

  virtual ~CursorSource() = default;
  // Starts watching; an error description, or nullopt on success.
  virtual std::optional<std::string> start(PositionHandler onPosition, ImageHandler onImage, ErrorHandler onError) = 0;
  // No handler runs after stop() returns. Safe to call more than once.
  virtual void stop() = 0;
  // Where the pointer is now; nullopt when it is not on this screen or the source is not running.
  virtual std::optional<PointerPosition> pointerPosition() = 0;
  // The latest cursor image; nullopt before the first one or when there is none.
  virtual std::optional<CursorImage> cursorImage() = 0;
};

}  // namespace qv::capture
