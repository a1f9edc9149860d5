#pragma once
// The receiver's window on its X display, read as a user sees it: its title and its pixels. The window is
// the top-level one whose title starts with "Quorvastine Receiver", looked up anew by each find(), title()
// and grab(): SDL may replace its window when it sets up the renderer. The receiver may also resize, unmap
// or replace it between two of our requests; such a request comes back empty and is asked again.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct Rgb {
  int r, g, b;
};

struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows packed
  Rgb at(int x, int y) const {
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }
};

class ReceiverWindow {
 public:
  explicit ReceiverWindow(const std::string& display);
  ~ReceiverWindow();
  ReceiverWindow(const ReceiverWindow&) = delete;
  ReceiverWindow& operator=(const ReceiverWindow&) = delete;
  bool ok() const { return xcb_connection_has_error(connection_) == 0; }

  // Looks the window up; false while it is not shown.
  bool find();
  // Its title; empty while it is not shown or has none yet.
  std::string title();
  // All of its pixels in one request; empty while it is not shown.
  WindowPicture grab();
  // One pixel (0x00RRGGBB) of the window the last lookup found; none when it cannot be read.
  std::optional<std::uint32_t> pixel(int x, int y);

 private:
  std::string title_of(xcb_window_t window);

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
};

}  // namespace qv::test
