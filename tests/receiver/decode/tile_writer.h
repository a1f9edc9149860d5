#pragma once
// The sender's side of tile-delta frames (0x24), small: a 10-byte header, then per rectangle x, y, w, h,
// the data length and the rows, raw or as one LZ4 block.

#include <cstdint>
#include <vector>

namespace qv::test {

struct TileRect {
  int x, y, w, h;
};

struct BgraPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows packed, 4 bytes a pixel
};

BgraPicture makeBgraPicture(int width, int height, int seed);
// The 64 × 64 grid tiles (smaller at the right and bottom edges) in which `next` differs from `previous`.
std::vector<TileRect> changedTiles(const BgraPicture& previous, const BgraPicture& next);
std::vector<TileRect> allTiles(int width, int height);
// A frame carrying the rectangles of `picture` (coding 1: LZ4 blocks, 0: raw rows).
std::vector<std::uint8_t> tileFrame(const BgraPicture& picture, const std::vector<TileRect>& rects, int coding = 1);
// A record appended as given, for frames the receiver must refuse.
void appendRecord(std::vector<std::uint8_t>& frame, TileRect r, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> tileHeader(int width, int height, int count, int coding = 1, int tileSize = 64);
std::vector<std::uint8_t> lz4Block(const std::vector<std::uint8_t>& bytes);

}  // namespace qv::test
