#include "scene.h"

#include <algorithm>

namespace {

constexpr int kCell = 8;        // the server's default font, "fixed": 6 x 13 glyphs in 8 x 16 cells
constexpr int kLine = 16;
constexpr int kScrollStep = 4;  // pixels a frame
constexpr const char* kTyped = "Quorvastine streams this screen: text being typed, a window scrolling. ";

}  // namespace

Scene::Scene(xcb_connection_t* connection, xcb_screen_t* screen, bool busy)
    : connection_(connection), screen_(screen), busy_(busy), width_(screen->width_in_pixels),
      height_(screen->height_in_pixels) {
  gc_ = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
}

Scene::~Scene() { xcb_free_gc(connection_, gc_); }

void Scene::fill(int x, int y, int width, int height, std::uint32_t rgb) {
  xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
  const xcb_rectangle_t rect{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                             static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &rect);
}

void Scene::text(int x, int y, const std::string& line, std::uint32_t rgb, std::uint32_t background) {
  const std::uint32_t values[] = {rgb, background};
  xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
  xcb_image_text_8(connection_, static_cast<std::uint8_t>(std::min<std::size_t>(line.size(), 255)), screen_->root, gc_,
                   static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), line.c_str());
}

void Scene::drawBackdrop() {
  fill(0, 0, width_, height_, 0x30506C);
  fill(0, 0, width_, 28, 0xE8E8E8);
  text(12, 19, "Quorvastine test scene", 0x202020, 0xE8E8E8);
  fill(60, 80, width_ / 2 - 90, height_ / 2 - 100, 0x1E1E1E);  // the terminal
  fill(width_ / 2 + 30, 80, width_ / 2 - 90, height_ / 2 - 100, 0xF4F4F4);  // the scrolling window
  xcb_flush(connection_);
}

void Scene::step() {
  frame_ += 1;
  // Typing: one character a frame into the terminal.
  const int columns = (width_ / 2 - 130) / kCell;
  const int rows = (height_ / 2 - 140) / kLine;
  const std::string typed(kTyped);
  const char c = typed[static_cast<std::size_t>(frame_) % typed.size()];
  text(80 + typedColumn_ * kCell, 110 + typedRow_ * kLine, std::string(1, c), 0x7CFC7C, 0x1E1E1E);
  if (++typedColumn_ >= columns) {
    typedColumn_ = 0;
    if (++typedRow_ >= rows) {
      typedRow_ = 0;
      fill(60, 80, width_ / 2 - 90, height_ / 2 - 100, 0x1E1E1E);
    }
  }
  // Scrolling: the window (or, busy, the whole lower half) moves up and gains a line at the bottom.
  const int x = busy_ ? 0 : width_ / 2 + 30;
  const int y = busy_ ? height_ / 2 : 80;
  const int w = busy_ ? width_ : width_ / 2 - 90;
  const int h = busy_ ? height_ / 2 : height_ / 2 - 100;
  xcb_copy_area(connection_, screen_->root, screen_->root, gc_, static_cast<std::int16_t>(x),
                static_cast<std::int16_t>(y + kScrollStep), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h - kScrollStep));
  const std::uint32_t shade = frame_ % 8 < 4 ? 0xF4F4F4 : 0xDCE6F0;
  fill(x, y + h - kScrollStep, w, kScrollStep, shade);
  if (frame_ % (kLine / kScrollStep) == 0) {
    text(x + 10, y + h - 3, "line " + std::to_string(frame_ / (kLine / kScrollStep)) + " of the scrolling document",
         0x303030, shade);
  }
  xcb_flush(connection_);
}
