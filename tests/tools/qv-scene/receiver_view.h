#pragma once
// The receiver's window on its X display, as the user sees it: where it is, a pixel of it, all of it.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

class ReceiverView {
 public:
  explicit ReceiverView(const std::string& display);
  ~ReceiverView();
  bool ok() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }

  // Finds the receiver's window again (its title starts with "Quorvastine Receiver"); false without one.
  bool find();
  // The window's pixel at (x, y), none when it cannot be read.
  std::optional<std::uint32_t> pixel(int x, int y);
  WindowPicture grab();

 private:
  std::string title(xcb_window_t window);

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
};

// Writes the picture as an RGB PNG; false on failure.
bool writePNG(const WindowPicture& picture, const std::string& path);
