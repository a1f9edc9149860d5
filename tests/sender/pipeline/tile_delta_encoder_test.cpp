#include "sender/pipeline/tile_delta_encoder.h"

#include <lz4.h>

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct Record {
  int x, y, w, h;
};

// A BGRA picture with a row pitch of its own.
struct Picture {
  int width, height;
  std::size_t pitch;
  std::vector<std::uint8_t> bytes;

  Picture(int w, int h, std::size_t p = 0) : width(w), height(h), pitch(p ? p : std::size_t(w) * 4), bytes(pitch * h) {}
  std::uint8_t* pixel(int x, int y) { return bytes.data() + std::size_t(y) * pitch + std::size_t(x) * 4; }
  void fill(std::uint32_t seed, bool noisy) {
    std::uint32_t state = seed | 1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        const std::uint32_t value = noisy ? state : ((x / 7) * 0x010203u + (y / 5) * 0x030201u + seed);
        std::memcpy(pixel(x, y), &value, 4);
      }
    }
  }
};

int u16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

// The receiver's side: patches `canvas` (packed rows) with the payload's tiles.
std::vector<Record> apply(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& canvas, bool& keyFrame) {
  EXPECT_GE(payload.size(), 10u);
  EXPECT_EQ(payload[0], 1);
  EXPECT_EQ(payload[6], 64);
  EXPECT_EQ(payload[7], 1);
  keyFrame = payload[1] == 1;
  const int width = u16(&payload[2]);
  const int height = u16(&payload[4]);
  canvas.resize(std::size_t(width) * height * 4);
  const int count = u16(&payload[8]);
  std::vector<Record> records;
  std::size_t offset = 10;
  std::vector<char> tile(64 * 64 * 4);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* h = &payload[offset];
    Record r{u16(h), u16(h + 2), u16(h + 4), u16(h + 6)};
    const std::uint32_t length = (std::uint32_t(h[8]) << 24) | (h[9] << 16) | (h[10] << 8) | h[11];
    offset += 12;
    const int raw = r.w * r.h * 4;
    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(&payload[offset]), tile.data(), int(length), raw), raw);
    for (int row = 0; row < r.h; ++row) {
      std::memcpy(&canvas[(std::size_t(r.y + row) * width + r.x) * 4], &tile[std::size_t(row) * r.w * 4], r.w * 4);
    }
    offset += length;
    records.push_back(r);
  }
  EXPECT_EQ(offset, payload.size());
  return records;
}

std::vector<std::uint8_t> packed(const Picture& p) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < p.height; ++y) {
    out.insert(out.end(), p.bytes.begin() + std::ptrdiff_t(y) * p.pitch,
               p.bytes.begin() + std::ptrdiff_t(y) * p.pitch + p.width * 4);
  }
  return out;
}

std::optional<KZTileDeltaEncoder::EncodedDelta> encode(KZTileDeltaEncoder& encoder, Picture& p, bool key = false,
                                                       const std::optional<std::vector<qv::capture::Rect>>& rects = {}) {
  return encoder.encodeBGRA(p.bytes.data(), p.width, p.height, p.pitch, key, rects);
}

}  // namespace

TEST(TileDeltaEncoder, RoundTrips) {
  struct Case {
    int width, height;
    std::size_t pitch;
    int totalTiles;
  };
  const std::vector<Case> cases = {
      {1, 1, 0, 1},          {256, 256, 0, 16},    {1920, 1080, 0, 510}, {2560, 130, 10304, 120},
      {100, 448, 0, 14},     {100, 449, 0, 16},    {65, 65, 300, 4},
  };
  KZTileDeltaEncoder encoder(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture picture(c.width, c.height, c.pitch);
    picture.fill(7, false);
    std::vector<std::uint8_t> canvas;
    bool key = false;
    auto first = encode(encoder, picture);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->totalTiles, c.totalTiles);
    EXPECT_EQ(first->changedTiles, c.totalTiles);
    apply(first->payload(), canvas, key);
    EXPECT_TRUE(key);
    EXPECT_EQ(canvas, packed(picture));

    // A noisy band and a stray pixel in the last tile.
    for (int y = c.height / 3; y < c.height / 3 + 3 && y < c.height; ++y) {
      for (int x = 0; x < c.width; x += 3) picture.pixel(x, y)[1] ^= 0x5A;
    }
    picture.pixel(c.width - 1, c.height - 1)[2] ^= 0xFF;
    auto second = encode(encoder, picture);
    ASSERT_TRUE(second);
    apply(second->payload(), canvas, key);
    EXPECT_FALSE(key);
    EXPECT_EQ(canvas, packed(picture));
    EXPECT_EQ(encoder.previousWidth(), c.width);
  }
}

TEST(TileDeltaEncoder, UnchangedForcedAndOnePixel) {
  KZTileDeltaEncoder encoder(2);
  Picture picture(256, 256);
  picture.fill(3, false);
  ASSERT_TRUE(encode(encoder, picture));

  auto unchanged = encode(encoder, picture);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->changedTiles, 0);
  EXPECT_EQ(unchanged->payload().size(), 10u);
  EXPECT_EQ(unchanged->payload()[1], 0);

  auto forced = encode(encoder, picture, true);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->changedTiles, 16);
  EXPECT_EQ(forced->payload()[1], 1);

  picture.pixel(100, 70)[0] ^= 1;
  auto one = encode(encoder, picture);
  ASSERT_TRUE(one);
  std::vector<std::uint8_t> canvas;
  bool key = true;
  const auto records = apply(one->payload(), canvas, key);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].x, 64);
  EXPECT_EQ(records[0].y, 64);
  EXPECT_EQ(records[0].w, 64);
  EXPECT_EQ(records[0].h, 64);
}

TEST(TileDeltaEncoder, RefusedFramesKeepTheState) {
  KZTileDeltaEncoder encoder(1);
  Picture picture(64, 64);
  ASSERT_TRUE(encode(encoder, picture));
  std::vector<std::uint8_t> big(8193 * 4);
  EXPECT_FALSE(encoder.encodeBGRA(big.data(), 8193, 1, 8193 * 4, false));
  EXPECT_FALSE(encoder.encodeBGRA(big.data(), 16, 0, 64, false));
  EXPECT_FALSE(encoder.encodeBGRA(big.data(), 16, 1, 63, false));
  EXPECT_EQ(encoder.previousWidth(), 64);
  EXPECT_EQ(encoder.previousHeight(), 64);
  auto again = encode(encoder, picture);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->changedTiles, 0);
}

TEST(TileDeltaEncoder, ChangedRectanglesLimitTheCompare) {
  KZTileDeltaEncoder encoder(2);
  Picture picture(256, 128);
  picture.fill(9, false);
  ASSERT_TRUE(encode(encoder, picture, false, std::vector<qv::capture::Rect>{}));  // a key frame ignores them

  picture.pixel(10, 10)[0] ^= 1;   // tile (0, 0)
  picture.pixel(200, 100)[0] ^= 1;  // tile (3, 1)
  auto onlyFirst = encode(encoder, picture, false, std::vector<qv::capture::Rect>{{0, 0, 20, 20}, {-50, 500, 10, 10}});
  ASSERT_TRUE(onlyFirst);
  EXPECT_EQ(onlyFirst->changedTiles, 1);

  auto nothing = encode(encoder, picture, false, std::vector<qv::capture::Rect>{});
  EXPECT_EQ(nothing->changedTiles, 0);

  // A rectangle wider than the tiles it touches still finds the untold change.
  auto wide = encode(encoder, picture, false, std::vector<qv::capture::Rect>{{150, 90, 60, 1}});
  ASSERT_TRUE(wide);
  std::vector<std::uint8_t> canvas;
  bool key = false;
  const auto records = apply(wide->payload(), canvas, key);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].x, 192);
  EXPECT_EQ(records[0].y, 64);
}

TEST(TileDeltaEncoder, LiteralBlocks) {
  struct Case {
    int count;
    std::vector<std::uint8_t> prefix;
  };
  std::vector<std::uint8_t> ffs(64, 255);
  ffs.push_back(49);
  ffs.insert(ffs.begin(), 0xF0);
  const std::vector<Case> cases = {
      {14, {0xE0}}, {15, {0xF0, 0}}, {270, {0xF0, 255, 0}}, {16384, ffs}, {1, {0x10}},
  };
  std::vector<std::uint8_t> source(16384);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 31 + 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::uint8_t> block(4);
    const int length = KZTileDeltaEncoder::writeLZ4RawLiteralBlock(source, c.count, block);
    EXPECT_EQ(length, int(c.prefix.size()) + c.count);
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), block.begin()));
    std::vector<char> decoded(std::size_t(c.count));
    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), decoded.data(), length, c.count),
              c.count);
    EXPECT_EQ(std::memcmp(decoded.data(), source.data(), std::size_t(c.count)), 0);
  }
  std::vector<std::uint8_t> block;
  EXPECT_EQ(KZTileDeltaEncoder::writeLZ4RawLiteralBlock(source, 0, block), 0);
  EXPECT_EQ(KZTileDeltaEncoder::writeLZ4RawLiteralBlock(source, -1, block), 0);
  EXPECT_EQ(KZTileDeltaEncoder::writeLZ4RawLiteralBlock(std::span(source).first(10), 11, block), 0);
}

TEST(TileDeltaEncoder, PayloadOverTheFrameLimitIsRefusedAndTheNextFrameIsKey) {
  // 66 × 66 tiles of noise need about 71 MB, more than one frame may carry.
  KZTileDeltaEncoder encoder(4);
  Picture noise(4224, 4224);
  noise.fill(11, true);
  EXPECT_FALSE(encode(encoder, noise));
  Picture small(64, 64);
  auto next = encode(encoder, small);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->payload()[1], 1);
}
