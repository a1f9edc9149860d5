#pragma once
// A moving desktop drawn on an X display: text being typed in a terminal-like panel and a window whose
// content scrolls (with `busy`, half the screen scrolls), one step per call.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

class Scene {
 public:
  Scene(xcb_connection_t* connection, xcb_screen_t* screen, bool busy);
  ~Scene();
  // Draws the still parts.
  void drawBackdrop();
  // One frame of motion.
  void step();

 private:
  void fill(int x, int y, int width, int height, std::uint32_t rgb);
  void text(int x, int y, const std::string& line, std::uint32_t rgb, std::uint32_t background);

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  bool busy_;
  std::uint32_t gc_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::int64_t frame_ = 0;
  int typedColumn_ = 0;
  int typedRow_ = 0;
};
