// Tile-delta assembly: the handed-out picture always equals the sender's picture byte for byte, buffers
// the presentation holds are never written, and a frame that does not fit is refused whole.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "receiver/decode/tile_delta.h"
#include "tile_writer.h"

namespace {

using qv::pixel::PixelBufferRef;
using qv::test::BgraPicture;
using qv::test::TileRect;

struct Assembler {
  kx_tile_delta* tiles = kx_tile_delta_create();
  ~Assembler() { kx_tile_delta_destroy(tiles); }
  int apply(const std::vector<std::uint8_t>& frame, PixelBufferRef* out) {
    return kx_tile_delta_apply(tiles, frame.data(), frame.size(), out);
  }
};

bool same(const PixelBufferRef& buffer, const BgraPicture& picture) {
  if (!buffer || buffer->width() != picture.width || buffer->height() != picture.height) return false;
  const auto& plane = buffer->plane(0);
  for (int y = 0; y < picture.height; ++y) {
    if (std::memcmp(plane.data + y * plane.stride, picture.pixels.data() + std::size_t(y) * picture.width * 4,
                    std::size_t(picture.width) * 4) != 0) {
      return false;
    }
  }
  return true;
}

BgraPicture withSquare(BgraPicture p, int x0, int y0, int size, std::uint8_t value) {
  for (int y = y0; y < y0 + size && y < p.height; ++y) {
    for (int x = x0; x < x0 + size && x < p.width; ++x) std::memset(p.pixels.data() + (std::size_t(y) * p.width + x) * 4, value, 4);
  }
  return p;
}

// A moving square over a fixed background, sent as key frame then deltas, at a size off the tile grid
// (serial path) and at one with many tiles per frame (parallel path), LZ4 and raw.
TEST(TileDelta, ReproducesTheSenderPictureExactly) {
  struct Case {
    int width, height, coding;
  };
  for (const Case c : {Case{300, 200, 1}, Case{1280, 720, 1}, Case{300, 200, 0}, Case{1280, 720, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " coding " << c.coding);
    Assembler a;
    BgraPicture previous = qv::test::makeBgraPicture(c.width, c.height, 1);
    PixelBufferRef out;
    ASSERT_EQ(a.apply(qv::test::tileFrame(previous, qv::test::allTiles(c.width, c.height), c.coding), &out), 0);
    EXPECT_TRUE(same(out, previous));
    for (int step = 1; step < 8; ++step) {
      BgraPicture next = withSquare(previous, step * 37, step * 11, 90, static_cast<std::uint8_t>(step * 30));
      out.reset();
      ASSERT_EQ(a.apply(qv::test::tileFrame(next, qv::test::changedTiles(previous, next), c.coding), &out), 0);
      EXPECT_TRUE(same(out, next)) << "step " << step;
      previous = next;
    }
  }
}

TEST(TileDelta, FirstFrameOfANewSizeShowsItsRectangleOverBlack) {
  Assembler a;
  const BgraPicture source = qv::test::makeBgraPicture(256, 128, 5);
  PixelBufferRef out;
  ASSERT_EQ(a.apply(qv::test::tileFrame(source, {{64, 0, 64, 64}}), &out), 0);
  BgraPicture expected{256, 128, std::vector<std::uint8_t>(256 * 128 * 4, 0)};
  for (int y = 0; y < 64; ++y) std::memcpy(&expected.pixels[(y * 256 + 64) * 4], &source.pixels[(y * 256 + 64) * 4], 64 * 4);
  EXPECT_TRUE(same(out, expected));
}

// The presenter redraws only what a frame lists; a frame that starts a picture (first, new size, after a
// reset) changes all of it.
TEST(TileDelta, TellsWhichRectanglesEachFrameChanged) {
  Assembler a;
  const BgraPicture source = qv::test::makeBgraPicture(256, 128, 5);
  PixelBufferRef out;
  std::vector<kx_picture_rect> rects;
  ASSERT_EQ(a.apply(qv::test::tileFrame(source, {{64, 0, 64, 64}}), &out), 0);
  EXPECT_FALSE(kx_tile_delta_changed(a.tiles, &rects));
  ASSERT_EQ(a.apply(qv::test::tileFrame(source, {{64, 0, 64, 64}, {192, 64, 64, 64}}), &out), 0);
  ASSERT_TRUE(kx_tile_delta_changed(a.tiles, &rects));
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].x, 192);
  EXPECT_EQ(rects[1].y, 64);
  EXPECT_EQ(rects[1].w, 64);
  const BgraPicture wider = qv::test::makeBgraPicture(320, 128, 5);
  ASSERT_EQ(a.apply(qv::test::tileFrame(wider, {{0, 0, 64, 64}}), &out), 0);
  EXPECT_FALSE(kx_tile_delta_changed(a.tiles, &rects));
  kx_tile_delta_reset(a.tiles);
  ASSERT_EQ(a.apply(qv::test::tileFrame(wider, {{0, 0, 64, 64}}), &out), 0);
  EXPECT_FALSE(kx_tile_delta_changed(a.tiles, &rects));
  // A frame refused after one of its blocks was written: the next picture counts as all changed.
  std::vector<std::uint8_t> broken = qv::test::tileHeader(320, 128, 2);
  const std::vector<std::uint8_t> good = qv::test::tileFrame(wider, {{64, 0, 64, 64}});
  broken.insert(broken.end(), good.begin() + 10, good.end());
  qv::test::appendRecord(broken, {128, 0, 64, 64}, {1, 2, 3});
  EXPECT_EQ(a.apply(broken, &out), KX_TILE_DELTA_LZ4_SIZE);
  ASSERT_EQ(a.apply(qv::test::tileFrame(wider, {{0, 64, 64, 64}}), &out), 0);
  EXPECT_FALSE(kx_tile_delta_changed(a.tiles, &rects));
  ASSERT_EQ(a.apply(qv::test::tileFrame(wider, {{0, 64, 64, 64}}), &out), 0);
  EXPECT_TRUE(kx_tile_delta_changed(a.tiles, &rects));
}

TEST(TileDelta, BuffersHeldByThePresentationAreNeverWritten) {
  Assembler a;
  std::vector<PixelBufferRef> held;
  std::vector<BgraPicture> shown;
  for (int i = 0; i < 6; ++i) {
    const BgraPicture p = qv::test::makeBgraPicture(128, 64, i);
    PixelBufferRef out;
    ASSERT_EQ(a.apply(qv::test::tileFrame(p, qv::test::allTiles(128, 64)), &out), 0);
    for (const auto& h : held) EXPECT_NE(h.get(), out.get());
    held.push_back(out);
    shown.push_back(p);
  }
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(same(held[i], shown[i])) << i;
}

// More than 512 rectangles between two uses of a slot turn its catch-up into one full copy; every
// buffer handed out afterwards must still hold the whole picture.
TEST(TileDelta, ManyRectanglesBetweenUsesStillGiveTheWholePicture) {
  Assembler a;
  BgraPicture picture = qv::test::makeBgraPicture(640, 64, 0);
  PixelBufferRef out;
  ASSERT_EQ(a.apply(qv::test::tileFrame(picture, qv::test::allTiles(640, 64)), &out), 0);
  std::vector<TileRect> strips;
  for (int i = 0; i < 640; ++i) strips.push_back({(i % 40) * 16, (i / 40) * 4, 16, 4});
  picture = withSquare(picture, 0, 0, 640, 77);
  picture = withSquare(picture, 320, 0, 64, 9);
  for (int round = 0; round < 5; ++round) {
    out.reset();
    ASSERT_EQ(a.apply(qv::test::tileFrame(picture, round == 0 ? strips : std::vector<TileRect>{{320, 0, 64, 64}}), &out), 0);
    EXPECT_TRUE(same(out, picture)) << "round " << round;
  }
}

struct BadFrame {
  const char* name;
  std::vector<std::uint8_t> frame;
  int reason;
};

std::vector<std::uint8_t> oneRecord(TileRect r, std::vector<std::uint8_t> data, int coding = 1) {
  auto frame = qv::test::tileHeader(128, 64, 1, coding);
  qv::test::appendRecord(frame, r, data);
  return frame;
}

// Each refused frame leaves the picture as it was: the next good frame shows exactly its own picture.
TEST(TileDelta, RefusesFramesThatDoNotFitThePicture) {
  const std::vector<std::uint8_t> tile(64 * 64 * 4, 0xAB);
  std::vector<std::uint8_t> shortBlock = qv::test::lz4Block(std::vector<std::uint8_t>(64 * 64 * 4 - 1, 0xAB));
  auto truncated = oneRecord({0, 0, 64, 64}, qv::test::lz4Block(tile));
  truncated.pop_back();
  auto header = [](int w, int h, int coding, int tileSize) { return qv::test::tileHeader(w, h, 0, coding, tileSize); };
  auto version2 = header(128, 64, 1, 64);
  version2[0] = 2;
  const BadFrame rows[] = {
      {"nine bytes", std::vector<std::uint8_t>(9, 1), KX_TILE_DELTA_BAD_HEADER},
      {"version 2", version2, KX_TILE_DELTA_BAD_HEADER},
      {"tile size 8", header(128, 64, 1, 8), KX_TILE_DELTA_BAD_HEADER},
      {"coding 2", header(128, 64, 2, 64), KX_TILE_DELTA_BAD_HEADER},
      {"width 0", header(0, 64, 1, 64), KX_TILE_DELTA_BAD_SIZE},
      {"height 8193", header(128, 8193, 1, 64), KX_TILE_DELTA_BAD_SIZE},
      {"record one pixel past the right edge", oneRecord({65, 0, 64, 64}, qv::test::lz4Block(tile)), KX_TILE_DELTA_RECORD_OUTSIDE},
      {"record one row past the bottom", oneRecord({0, 1, 64, 64}, qv::test::lz4Block(tile)), KX_TILE_DELTA_RECORD_OUTSIDE},
      {"empty rectangle", oneRecord({0, 0, 0, 64}, {}), KX_TILE_DELTA_RECORD_OUTSIDE},
      {"data runs past the end", truncated, KX_TILE_DELTA_RECORD_SHORT},
      {"LZ4 block one byte short", oneRecord({0, 0, 64, 64}, shortBlock), KX_TILE_DELTA_LZ4_SIZE},
      {"LZ4 garbage", oneRecord({0, 0, 64, 64}, {0xFF, 0xFF, 0xFF}), KX_TILE_DELTA_LZ4_SIZE},
      {"raw rows one byte short", oneRecord({0, 0, 64, 64}, std::vector<std::uint8_t>(64 * 64 * 4 - 1), 0), KX_TILE_DELTA_RAW_SIZE},
  };
  Assembler a;
  const BgraPicture picture = qv::test::makeBgraPicture(128, 64, 3);
  PixelBufferRef out;
  ASSERT_EQ(a.apply(qv::test::tileFrame(picture, qv::test::allTiles(128, 64)), &out), 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PixelBufferRef refused;
    EXPECT_EQ(a.apply(row.frame, &refused), row.reason);
    EXPECT_FALSE(refused);
    PixelBufferRef next;
    ASSERT_EQ(a.apply(qv::test::tileFrame(picture, {}), &next), 0);
    EXPECT_TRUE(same(next, picture));
  }
}

}  // namespace
