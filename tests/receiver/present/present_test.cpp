#include "receiver/present/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "receiver/present/cursor_png.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 32;

// Four vertical bars, each one BT.709 colour: white, red, green, blue.
struct bar {
  int y, cb, cr;  // full-range code values
  int r, g, b;
};
constexpr bar kBars[] = {{255, 128, 128, 255, 255, 255}, {54, 99, 255, 255, 0, 0}, {182, 30, 12, 0, 255, 0},
                         {18, 255, 116, 0, 0, 255}};

int to_video(int v, bool luma) { return luma ? 16 + (v * 219 + 127) / 255 : 128 + ((v - 128) * 224) / 255; }

struct nv12 {
  std::vector<std::uint8_t> y, cbcr;
};

nv12 bars(bool full) {
  nv12 f{std::vector<std::uint8_t>(kW * kH), std::vector<std::uint8_t>(kW * kH / 2)};
  for (int row = 0; row < kH; ++row) {
    for (int x = 0; x < kW; ++x) {
      const bar& b = kBars[x * 4 / kW];
      f.y[row * kW + x] = static_cast<std::uint8_t>(full ? b.y : to_video(b.y, true));
      if (row % 2 == 0 && x % 2 == 0) {
        f.cbcr[row / 2 * kW + x] = static_cast<std::uint8_t>(full ? b.cb : to_video(b.cb, false));
        f.cbcr[row / 2 * kW + x + 1] = static_cast<std::uint8_t>(full ? b.cr : to_video(b.cr, false));
      }
    }
  }
  return f;
}

std::vector<std::uint32_t> read_back(kx_window* d, int* w, int* h) {
  kx_window_output_size(d, w, h);
  std::vector<std::uint32_t> px(static_cast<std::size_t>(*w) * *h);
  EXPECT_EQ(SDL_RenderReadPixels(kx_window_renderer(d), nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), *w * 4), 0)
      << SDL_GetError();
  return px;
}

std::vector<std::uint8_t> png_of(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 200);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr), 0);
  out.resize(size);
  return out;
}

class Presenter : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    xvfb_ = qv::test::XvfbServer::start({1280, 800, 24, {}}, &error);
    ASSERT_NE(xvfb_, nullptr) << error;
    display_ = std::make_unique<qv::test::ScopedDisplayVariable>(xvfb_->display());
    setenv("KX_RECEIVER_RENDER_DRIVER", GetParam(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    d_ = kx_window_create(0);
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    kx_window_destroy(d_);
    unsetenv("KX_RECEIVER_RENDER_DRIVER");
  }
  std::unique_ptr<qv::test::XvfbServer> xvfb_;
  std::unique_ptr<qv::test::ScopedDisplayVariable> display_;
  kx_window* d_ = nullptr;
};

TEST_P(Presenter, Nv12BarsShowTheirColoursInBothRanges) {
  for (const bool full : {false, true}) {
    const nv12 f = bars(full);
    ASSERT_EQ(kx_window_render_nv12_ex(d_, f.y.data(), kW, f.cbcr.data(), kW, kW, kH, full ? 1 : 0, 0), 0);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> px = read_back(d_, &w, &h);
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t p = px[static_cast<std::size_t>(h / 2) * w + (w * (2 * i + 1)) / 8];
      EXPECT_NEAR((p >> 16) & 0xff, kBars[i].r, 18) << "bar " << i << (full ? " full" : " video");
      EXPECT_NEAR((p >> 8) & 0xff, kBars[i].g, 18) << "bar " << i << (full ? " full" : " video");
      EXPECT_NEAR(p & 0xff, kBars[i].b, 18) << "bar " << i << (full ? " full" : " video");
    }
  }
  EXPECT_EQ(kx_window_video_shown(d_), 1);
}

TEST_P(Presenter, BgraFrameIsShownExactly) {
  int w = 0, h = 0;
  kx_window_output_size(d_, &w, &h);
  auto frame = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, w, h);
  const qv::pixel::Plane& p = frame->plane(0);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(p.data + y * p.stride);
    for (int x = 0; x < w; ++x) row[x] = static_cast<std::uint32_t>((x * 7 + y * 13) & 0xffffff);
  }
  ASSERT_EQ(kx_window_render_frame(d_, frame, 0), 0);
  const std::vector<std::uint32_t> px = read_back(d_, &w, &h);
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) wrong += (px[y * w + x] & 0xffffff) != static_cast<std::uint32_t>((x * 7 + y * 13) & 0xffffff);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(Presenter, CursorImagesAreBoundedInBytesPointsAndPixels) {
  const std::vector<std::uint8_t> fine = png_of(48, 48);
  const std::vector<std::uint8_t> wide = png_of(KX_CURSOR_PNG_MAX_SIDE + 1, 8);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, fine.data(), fine.size(), 24, 24, 2, 2), 0);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, fine.data(), fine.size(), 256, 256, 2, 2), 0);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, fine.data(), fine.size(), 256.01f, 24, 2, 2), -1);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, fine.data(), fine.size(), 0.5f, 24, 2, 2), -1);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, wide.data(), wide.size(), 24, 24, 2, 2), KX_CURSOR_PNG_TOO_LARGE);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, fine.data(), fine.size() / 2, 24, 24, 2, 2), KX_CURSOR_PNG_CORRUPT);
  EXPECT_EQ(kx_window_set_cursor_image(d_, 1, fine.data(), KX_CURSOR_PNG_MAX_BYTES + 1, 24, 24, 2, 2),
            KX_CURSOR_PNG_BAD_LENGTH);
}

TEST_P(Presenter, BuiltInCursorIsDrawnAtTheScaledPosition) {
  int w = 0, h = 0;
  kx_window_output_size(d_, &w, &h);
  auto frame = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, 16, 16);
  for (int y = 0; y < 16; ++y) std::memset(frame->plane(0).data + y * frame->plane(0).stride, 0x40, 64);
  kx_window_set_cursor(d_, 50, 50, 100, 100, 1, 0, 0);
  ASSERT_EQ(kx_window_render_frame(d_, frame, 0), 0);
  const std::vector<std::uint32_t> px = read_back(d_, &w, &h);
  // The arrow's white edge runs down from the hot spot at the output's centre.
  EXPECT_EQ(px[static_cast<std::size_t>(h / 2 + 10) * w + w / 2] & 0xffffff, 0xffffffu);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Presenter, ::testing::Values("surface", "software", "opengl"));

}  // namespace
