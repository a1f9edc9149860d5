// Per-frame median and p95 in ms at 1080p, 1440p, 2160p and 5K: H.264 and HEVC decode of x264/x265
// ultrafast zero-latency streams with 8 slices, and tile assembly with 1 %, 12 % and 100 % of the tiles
// changed. Beside them, in the same run: memcpy of the BGRA frame and LZ4 decompression of all its tiles
// on one core, the bounds these figures are read against.

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "receiver/decode/decoder.h"
#include "receiver/decode/tile_delta.h"
#include "test_streams.h"
#include "tile_writer.h"

namespace {

constexpr int kVideoFrames = 30;
constexpr int kTileRuns = 60;

struct Figures {
  double median, p95;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {0, 0};
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

double timeMs(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void print(const char* what, int width, int height, Figures f) {
  std::printf("%-28s %5dx%-5d median %7.2f ms  p95 %7.2f ms\n", what, width, height, f.median, f.p95);
}

void noPicture(void*, kx_picture*) {}

void benchDecode(int codec, int width, int height) {
  std::vector<qv::test::YuvPicture> pictures;
  for (int i = 0; i < kVideoFrames; ++i) pictures.push_back(qv::test::makeTestPicture(width, height, i));
  const auto stream = qv::test::encodeStream(codec, pictures, 8);
  kx_decoder* dec = kx_decoder_create();
  kx_decoder_set_pixbuf_cb(dec, noPicture, nullptr);
  if (stream.accessUnits.empty() ||
      kx_decoder_set_param_sets(dec, stream.paramSets.data(), stream.paramSets.size()) != 0) {
    std::printf("%s %dx%d: no stream\n", codec == 1 ? "H.264" : "HEVC", width, height);
    kx_decoder_destroy(dec);
    return;
  }
  std::vector<double> ms;
  for (const auto& au : stream.accessUnits)
    ms.push_back(timeMs([&] { kx_decoder_feed_frame(dec, au.data(), au.size()); }));
  ms.erase(ms.begin());  // the key frame
  print(codec == 1 ? "H.264 decode (P-frames)" : "HEVC decode (P-frames)", width, height, figuresOf(ms));
  kx_decoder_destroy(dec);
}

std::vector<qv::test::TileRect> share(const std::vector<qv::test::TileRect>& all, int percent) {
  std::vector<qv::test::TileRect> some;
  const std::size_t want = std::max<std::size_t>(1, all.size() * std::size_t(percent) / 100);
  for (std::size_t i = 0; i < want; ++i) some.push_back(all[i * all.size() / want]);
  return some;
}

void benchTiles(int width, int height) {
  const auto picture = qv::test::makeBgraPicture(width, height, 1);
  const auto all = qv::test::allTiles(width, height);
  const std::size_t bytes = std::size_t(width) * height * 4;
  std::vector<std::uint8_t> copy(bytes);
  std::vector<double> ms;
  for (int i = 0; i < kTileRuns; ++i) ms.push_back(timeMs([&] { std::memcpy(copy.data(), picture.pixels.data(), bytes); }));
  print("memcpy of the BGRA frame", width, height, figuresOf(ms));

  std::vector<std::vector<std::uint8_t>> blocks;
  for (const auto& t : all) {
    std::vector<std::uint8_t> rows(std::size_t(t.w) * t.h * 4);
    for (int y = 0; y < t.h; ++y) std::memcpy(&rows[std::size_t(y) * t.w * 4], &picture.pixels[(std::size_t(t.y + y) * width + t.x) * 4], std::size_t(t.w) * 4);
    blocks.push_back(qv::test::lz4Block(rows));
  }
  std::vector<char> out(64 * 64 * 4);
  const double lz4Ms = timeMs([&] {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      LZ4_decompress_safe(reinterpret_cast<const char*>(blocks[i].data()), out.data(), int(blocks[i].size()), all[i].w * all[i].h * 4);
    }
  });
  std::printf("%-28s %5dx%-5d %7.2f ms for all %zu tiles, %.2f GB/s out\n", "LZ4 decompress, one core", width, height,
              lz4Ms, all.size(), double(bytes) / lz4Ms / 1e6);

  kx_tile_delta* tiles = kx_tile_delta_create();
  qv::pixel::PixelBufferRef shown;
  const auto key = qv::test::tileFrame(picture, all);
  kx_tile_delta_apply(tiles, key.data(), key.size(), &shown);
  for (int percent : {1, 12, 100}) {
    const auto frame = qv::test::tileFrame(picture, share(all, percent));
    // Warm-up: every slot gets its first full copy (and its pages) outside the figures.
    for (int i = 0; i < KX_TILE_DELTA_SLOTS; ++i) kx_tile_delta_apply(tiles, frame.data(), frame.size(), &shown);
    ms.clear();
    for (int i = 0; i < kTileRuns; ++i) {
      qv::pixel::PixelBufferRef out;
      ms.push_back(timeMs([&] { kx_tile_delta_apply(tiles, frame.data(), frame.size(), &out); }));
      shown = out;  // the presentation holds the newest buffer, as it would
    }
    char what[64];
    std::snprintf(what, sizeof what, "tile assembly, %d %% changed", percent);
    print(what, width, height, figuresOf(ms));
  }
  shown.reset();
  kx_tile_delta_destroy(tiles);
}

}  // namespace

int main() {
  const int sizes[][2] = {{1920, 1080}, {2560, 1440}, {3840, 2160}, {5120, 2880}};
  for (const auto& s : sizes) {
    benchTiles(s[0], s[1]);
    benchDecode(1, s[0], s[1]);
    benchDecode(2, s[0], s[1]);
  }
  return 0;
}
