#pragma once
// Reads rectangles of the X root through one MIT-SHM segment on a connection of its own, so grabs
// never wait behind the event traffic.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/frame_source.h"
#include "platform/pixelbuffer/pixel_buffer.h"
#include "platform/x11/connection.h"

namespace qv::capture {

class ShmGrabber {
 public:
  // Fails (nullptr, `error` filled) without MIT-SHM, on a root format other than 32-bit XRGB, or when
  // `rootRect` does not lie inside the root.
  static std::unique_ptr<ShmGrabber> open(const std::string& displayName, const Rect& rootRect, std::string* error);
  ~ShmGrabber();
  ShmGrabber(const ShmGrabber&) = delete;
  ShmGrabber& operator=(const ShmGrabber&) = delete;

  // Copies the rectangles (coordinates inside the captured rectangle, disjoint, already clipped) from
  // the screen into the same place of `picture`, made opaque. An error description on failure.
  std::optional<std::string> grab(const std::vector<Rect>& rects, qv::pixel::PixelBuffer& picture);
  xcb_connection_t* connection() const { return display_.get(); }

 private:
  ShmGrabber(x11::Connection display, Rect rootRect, std::uint8_t* memory, std::uint32_t segment);

  x11::Connection display_;
  Rect rootRect_;
  std::uint8_t* memory_;
  std::uint32_t segment_;
};

}  // namespace qv::capture
