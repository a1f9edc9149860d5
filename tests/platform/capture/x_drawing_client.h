#pragma once
// A test's own X client: draws on the root, changes the root cursor and moves the pointer, each call
// finished on the server before it returns.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::test {

class XDrawingClient {
 public:
  explicit XDrawingClient(const std::string& display);
  ~XDrawingClient();
  XDrawingClient(const XDrawingClient&) = delete;
  XDrawingClient& operator=(const XDrawingClient&) = delete;

  bool ok() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }
  // Fills a root rectangle with an 0xRRGGBB colour.
  void fill(int x, int y, int width, int height, std::uint32_t rgb);
  // Puts a picture of 0xXXRRGGBB pixels (memory order B,G,R,X), `stride` bytes a row, on the root at x, y.
  void putImage(int x, int y, int width, int height, const std::uint8_t* pixels, std::size_t stride);
  // Sets a glyph of the standard cursor font as the root cursor.
  void defineRootCursor(int glyph);
  // Moves the pointer as a device would (XTEST), or by a warp.
  void fakeMotion(int x, int y);
  void warp(int x, int y);

 private:
  void sync();

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::uint32_t gc_ = 0;
};

}  // namespace qv::test
