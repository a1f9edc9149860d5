#include "tile_writer.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>

namespace qv::test {
namespace {

constexpr int kTile = 64;

void put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& out, std::size_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::vector<std::uint8_t> rows(const BgraPicture& p, const TileRect& r) {
  std::vector<std::uint8_t> bytes(std::size_t(r.w) * r.h * 4);
  for (int y = 0; y < r.h; ++y) {
    std::memcpy(bytes.data() + std::size_t(y) * r.w * 4, p.pixels.data() + (std::size_t(r.y + y) * p.width + r.x) * 4,
                std::size_t(r.w) * 4);
  }
  return bytes;
}

}  // namespace

BgraPicture makeBgraPicture(int width, int height, int seed) {
  BgraPicture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = p.pixels.data() + (std::size_t(y) * width + x) * 4;
      px[0] = static_cast<std::uint8_t>(x + seed);
      px[1] = static_cast<std::uint8_t>(y * 3);
      px[2] = static_cast<std::uint8_t>((x / 8) ^ (y / 8) ^ seed);
      px[3] = 255;
    }
  }
  return p;
}

std::vector<TileRect> allTiles(int width, int height) {
  std::vector<TileRect> tiles;
  for (int y = 0; y < height; y += kTile) {
    for (int x = 0; x < width; x += kTile) tiles.push_back({x, y, std::min(kTile, width - x), std::min(kTile, height - y)});
  }
  return tiles;
}

std::vector<TileRect> changedTiles(const BgraPicture& previous, const BgraPicture& next) {
  std::vector<TileRect> changed;
  for (const TileRect& t : allTiles(next.width, next.height)) {
    if (rows(previous, t) != rows(next, t)) changed.push_back(t);
  }
  return changed;
}

std::vector<std::uint8_t> lz4Block(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> block(std::size_t(LZ4_compressBound(static_cast<int>(bytes.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<char*>(block.data()),
                                     static_cast<int>(bytes.size()), static_cast<int>(block.size()));
  block.resize(std::size_t(std::max(n, 0)));
  return block;
}

std::vector<std::uint8_t> tileHeader(int width, int height, int count, int coding, int tileSize) {
  std::vector<std::uint8_t> out{1, 0};
  put16(out, width);
  put16(out, height);
  out.push_back(static_cast<std::uint8_t>(tileSize));
  out.push_back(static_cast<std::uint8_t>(coding));
  put16(out, count);
  return out;
}

void appendRecord(std::vector<std::uint8_t>& frame, TileRect r, const std::vector<std::uint8_t>& data) {
  put16(frame, r.x);
  put16(frame, r.y);
  put16(frame, r.w);
  put16(frame, r.h);
  put32(frame, data.size());
  frame.insert(frame.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> tileFrame(const BgraPicture& picture, const std::vector<TileRect>& rects, int coding) {
  std::vector<std::uint8_t> frame = tileHeader(picture.width, picture.height, static_cast<int>(rects.size()), coding);
  for (const TileRect& r : rects) appendRecord(frame, r, coding == 1 ? lz4Block(rows(picture, r)) : rows(picture, r));
  return frame;
}

}  // namespace qv::test
