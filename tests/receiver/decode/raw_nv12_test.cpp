// Raw NV12 frames: the planes are wrapped where they lie, and a header that does not match its payload
// is refused before any plane is read.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "receiver/decode/raw_nv12.h"

namespace {

struct RawFrame {
  int format = 2, width = 64, height = 32, lumaStride = 70, chromaStride = 66;
  int cut = 0;  // bytes taken off the end
};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::vector<std::uint8_t> payloadOf(const RawFrame& f) {
  std::vector<std::uint8_t> p{static_cast<std::uint8_t>(f.format)};
  for (int v : {f.width, f.height, f.lumaStride, f.chromaStride}) put32(p, static_cast<std::uint32_t>(v));
  const std::size_t planes = std::size_t(f.height) * f.lumaStride + std::size_t((f.height + 1) / 2) * f.chromaStride;
  for (std::size_t i = 0; i < planes; ++i) p.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  p.resize(p.size() - std::size_t(f.cut));
  return p;
}

TEST(RawNv12, WrapsThePlanesWhereTheyLie) {
  const RawFrame f;
  const std::vector<std::uint8_t> payload = payloadOf(f);
  int released = 0;
  kx_log_once log;
  kx_picture picture;
  ASSERT_EQ(kx_raw_nv12_wrap(payload.data(), payload.size(), [&] { ++released; }, &log, &picture), 0);
  EXPECT_EQ(picture.full_range, 1);
  EXPECT_EQ(picture.wide_gamut, 1);
  const auto& y = picture.buffer->plane(0);
  const auto& uv = picture.buffer->plane(1);
  EXPECT_EQ(y.data, payload.data() + 17);
  EXPECT_EQ(y.stride, 70u);
  EXPECT_EQ(uv.data, payload.data() + 17 + 32 * 70);
  EXPECT_EQ(uv.stride, 66u);
  EXPECT_EQ(uv.height, 16);
  EXPECT_EQ(std::memcmp(uv.data + 15 * uv.stride, payload.data() + payload.size() - 66, 66), 0);
  EXPECT_EQ(released, 0);
  picture.buffer.reset();
  EXPECT_EQ(released, 1);

  RawFrame video;
  video.format = 1;
  const auto videoPayload = payloadOf(video);
  ASSERT_EQ(kx_raw_nv12_wrap(videoPayload.data(), videoPayload.size(), {}, &log, &picture), 0);
  EXPECT_EQ(picture.full_range, 0);
  EXPECT_EQ(picture.wide_gamut, 0);
}

// Odd sides round the chroma up on the wire; the picture drops the odd column or row, as decoded ones do.
TEST(RawNv12, AcceptsOddSidesWithTheChromaRoundedUp) {
  struct odd {
    int width, height, want_width, want_height;
  };
  for (const odd o : {odd{63, 32, 62, 32}, odd{64, 33, 64, 32}, odd{3, 3, 2, 2}}) {
    RawFrame f{1, o.width, o.height, o.width, (o.width + 1) / 2 * 2, 0};
    const auto payload = payloadOf(f);
    kx_log_once log;
    kx_picture picture;
    ASSERT_EQ(kx_raw_nv12_wrap(payload.data(), payload.size(), {}, &log, &picture), 0) << o.width << "x" << o.height;
    EXPECT_EQ(picture.buffer->width(), o.want_width);
    EXPECT_EQ(picture.buffer->height(), o.want_height);
  }
}

struct BadRaw {
  const char* name;
  RawFrame frame;
  int reason;
};

TEST(RawNv12, RefusesHeadersThatDoNotMatch) {
  const BadRaw rows[] = {
      {"format 0", {0, 64, 32, 64, 64, 0}, KX_RAW_NV12_BAD_FORMAT},
      {"format 3", {3, 64, 32, 64, 64, 0}, KX_RAW_NV12_BAD_FORMAT},
      {"width 1", {1, 1, 32, 64, 64, 0}, KX_RAW_NV12_BAD_SIZE},
      {"width 0", {1, 0, 32, 64, 64, 0}, KX_RAW_NV12_BAD_SIZE},
      {"odd width, chroma stride not rounded up", {1, 63, 32, 64, 62, 0}, KX_RAW_NV12_BAD_STRIDE},
      {"odd height, last chroma row short", {1, 64, 33, 64, 64, 1}, KX_RAW_NV12_PLANES_SHORT},
      {"height 0", {1, 64, 0, 64, 64, 0}, KX_RAW_NV12_BAD_SIZE},
      {"width 8194", {1, 8194, 2, 8194, 8194, 0}, KX_RAW_NV12_BAD_SIZE},
      {"luma stride below the width", {1, 64, 32, 62, 64, 0}, KX_RAW_NV12_BAD_STRIDE},
      {"chroma stride below the width", {1, 64, 32, 64, 62, 0}, KX_RAW_NV12_BAD_STRIDE},
      {"stride above 16384", {1, 64, 2, 16386, 64, 0}, KX_RAW_NV12_BAD_STRIDE},
      {"chroma plane one byte short", {1, 64, 32, 64, 64, 1}, KX_RAW_NV12_PLANES_SHORT},
  };
  kx_log_once log;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto payload = payloadOf(row.frame);
    int released = 0;
    kx_picture picture;
    EXPECT_EQ(kx_raw_nv12_wrap(payload.data(), payload.size(), [&] { ++released; }, &log, &picture), row.reason);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(picture.buffer);
  }
  const std::vector<std::uint8_t> header16(16, 1);
  kx_picture picture;
  EXPECT_EQ(kx_raw_nv12_wrap(header16.data(), header16.size(), {}, &log, &picture), KX_RAW_NV12_SHORT);
}

}  // namespace
