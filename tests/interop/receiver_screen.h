#pragma once
// What the receiver's window shows on its X server, read as a user sees it: its title and its pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace interop {

struct Rgb {
  int r, g, b;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;  // 0x00RRGGBB
  Rgb at(int x, int y) const {
    const std::uint32_t p = px[static_cast<std::size_t>(y) * width + x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }
};

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance);

// The receiver's top-level window on one X display, looked up anew at each call.
class X11Window {
 public:
  explicit X11Window(const std::string& display);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;
  bool open() const { return dpy_ != nullptr; }

  // The window's title (empty when it has none yet).
  std::string title();
  // The window's pixels; empty when it is not shown.
  Screenshot grab();

 private:
  std::string name_of(unsigned long window);
  void find();

  void* dpy_;
  unsigned long window_ = 0;
};

}  // namespace interop
