// The window-surface presenter: what reaches the window after partial updates, cursor moves, scaling and
// other bitmaps, read back from the surface itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "receiver/present/window.h"
#include "tests/support/xvfb_server.h"

namespace {

using qv::pixel::PixelBufferRef;

PixelBufferRef pattern(int w, int h, int seed) {
  auto frame = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(frame->plane(0).data + y * frame->plane(0).stride);
    for (int x = 0; x < w; ++x) row[x] = static_cast<std::uint32_t>((x * 7 + y * 13 + seed * 101) & 0xffffff);
  }
  return frame;
}

std::uint32_t& at(const PixelBufferRef& f, int x, int y) {
  return reinterpret_cast<std::uint32_t*>(f->plane(0).data + y * f->plane(0).stride)[x];
}

class SurfacePresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    xvfb_ = qv::test::XvfbServer::start({1280, 800, 24, {}}, &error);
    ASSERT_NE(xvfb_, nullptr) << error;
    display_ = std::make_unique<qv::test::ScopedDisplayVariable>(xvfb_->display());
    setenv("KX_RECEIVER_RENDER_DRIVER", "surface", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    d_ = kx_window_create(0);
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    kx_window_destroy(d_);
    unsetenv("KX_RECEIVER_RENDER_DRIVER");
  }

  // Shows `frame` whole and lets the window settle at the size that picture gives it.
  void showWhole(const PixelBufferRef& frame) {
    ASSERT_EQ(kx_window_render_frame(d_, frame, 0), 0);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    kx_window_repaint(d_);
  }

  std::vector<std::uint32_t> readBack() {
    kx_window_output_size(d_, &w_, &h_);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w_) * h_);
    EXPECT_EQ(SDL_RenderReadPixels(kx_window_renderer(d_), nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w_ * 4), 0);
    for (std::uint32_t& p : px) p &= 0xffffff;
    return px;
  }

  int differences(const std::vector<std::uint32_t>& got, const PixelBufferRef& want) {
    int wrong = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) wrong += got[std::size_t(y) * w_ + x] != (at(want, x, y) & 0xffffff);
    return wrong;
  }

  std::unique_ptr<qv::test::XvfbServer> xvfb_;
  std::unique_ptr<qv::test::ScopedDisplayVariable> display_;
  kx_window* d_ = nullptr;
  int w_ = 0;
  int h_ = 0;
};

// Pixels outside the listed rectangles are not even read: a change nobody listed stays off the window.
TEST_F(SurfacePresenter, OnlyTheListedRectanglesReachTheWindow) {
  const PixelBufferRef first = pattern(1024, 640, 0);
  showWhole(first);
  const PixelBufferRef next = pattern(1024, 640, 1);
  const std::vector<kx_video_rect> changed{{64, 32, 64, 64}, {1024 - 16, 640 - 16, 16, 16}};
  ASSERT_EQ(kx_window_render_frame(d_, next, 0, &changed), 0);
  const std::vector<std::uint32_t> px = readBack();
  ASSERT_EQ(w_, 1024);
  ASSERT_EQ(h_, 640);
  PixelBufferRef want = pattern(1024, 640, 0);
  for (const kx_video_rect& r : changed)
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) at(want, x, y) = at(next, x, y);
  EXPECT_EQ(differences(px, want), 0);
}

// After another bitmap covered the window, or a picture of another kind, a partial picture is drawn whole.
TEST_F(SurfacePresenter, PartialPicturesAfterAnotherBitmapAreDrawnWhole) {
  showWhole(pattern(1024, 640, 0));
  std::vector<std::uint8_t> grey(std::size_t(1024) * 640 * 4, 0x80);
  ASSERT_EQ(kx_window_present_screen(d_, {kx_window_screen_kind::status, grey.data(), 1024 * 4, 1024, 640, 1}),
            0);
  const PixelBufferRef next = pattern(1024, 640, 2);
  const std::vector<kx_video_rect> changed{{0, 0, 16, 16}};
  ASSERT_EQ(kx_window_render_frame(d_, next, 0, &changed), 0);
  EXPECT_EQ(differences(readBack(), next), 0);
}

// The cursor leaves no trace where it was, and a scaled window changed in part equals the whole picture
// scaled.
TEST_F(SurfacePresenter, CursorMovesAndScaledPartsLeaveTheSamePictureAsAWholeDraw) {
  // Larger than the 1280 × 800 display: the window keeps its default size and scales.
  const PixelBufferRef first = pattern(1600, 1000, 0);
  kx_window_set_cursor(d_, 100, 100, 1600, 1000, 1, 0, 0);
  showWhole(first);
  kx_window_set_cursor(d_, 900, 500, 1600, 1000, 1, 2, 1);
  ASSERT_EQ(kx_window_render_current(d_), 0);
  kx_window_set_cursor(d_, 0, 0, 1600, 1000, 0, 0, 0);
  const PixelBufferRef next = pattern(1600, 1000, 0);
  const std::vector<kx_video_rect> changed{{301, 199, 97, 41}};
  for (int y = 199; y < 240; ++y)
    for (int x = 301; x < 398; ++x) at(next, x, y) = 0x00ff00;
  ASSERT_EQ(kx_window_render_frame(d_, next, 0, &changed), 0);
  const std::vector<std::uint32_t> partial = readBack();
  ASSERT_NE(w_, 1600);
  kx_window_repaint(d_);
  EXPECT_EQ(partial, readBack());
}

}  // namespace
