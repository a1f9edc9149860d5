#include "x_drawing_client.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::test {

XDrawingClient::XDrawingClient(const std::string& display) {
  int screenNumber = 0;
  connection_ = xcb_connect(display.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection_) != 0) return;
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  gc_ = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
  sync();
}

XDrawingClient::~XDrawingClient() { xcb_disconnect(connection_); }

void XDrawingClient::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

void XDrawingClient::fill(int x, int y, int width, int height, std::uint32_t rgb) {
  xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
  const xcb_rectangle_t rect{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                             static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &rect);
  sync();
}

void XDrawingClient::putImage(int x, int y, int width, int height, const std::uint8_t* pixels, std::size_t stride) {
  // Strips that fit a request of the core protocol (256 KiB) whatever the server's request limits.
  const int rowsPerStrip = std::max(1, 200'000 / (width * 4));
  std::vector<std::uint8_t> strip;
  for (int top = 0; top < height; top += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, height - top);
    strip.resize(static_cast<std::size_t>(rows) * width * 4);
    for (int row = 0; row < rows; ++row) {
      std::memcpy(strip.data() + static_cast<std::size_t>(row) * width * 4, pixels + (top + row) * stride,
                  static_cast<std::size_t>(width) * 4);
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, gc_, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + top), 0,
                  screen_->root_depth, static_cast<std::uint32_t>(strip.size()), strip.data());
  }
  sync();
}

void XDrawingClient::defineRootCursor(int glyph) {
  const std::uint32_t font = xcb_generate_id(connection_);
  const char* name = "cursor";
  xcb_open_font(connection_, font, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::uint32_t cursor = xcb_generate_id(connection_);
  xcb_create_glyph_cursor(connection_, cursor, font, font, static_cast<std::uint16_t>(glyph),
                          static_cast<std::uint16_t>(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
  xcb_change_window_attributes(connection_, screen_->root, XCB_CW_CURSOR, &cursor);
  xcb_free_cursor(connection_, cursor);
  xcb_close_font(connection_, font);
  sync();
}

void XDrawingClient::fakeMotion(int x, int y) {
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
  sync();
}

void XDrawingClient::warp(int x, int y) {
  xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                   static_cast<std::int16_t>(y));
  sync();
}

}  // namespace qv::test
