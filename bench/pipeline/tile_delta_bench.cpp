// Tile delta per frame at 1080p, 1440p, 2160p and 5K with nothing, 1 %, 12 % and all tiles changed, with
// and without the changed rectangles, on one thread and on all cores. Beside them, in the same run and on
// one core: memcmp of the two frames, memcpy of one frame and LZ4 of the same bytes in tile-sized blocks.
// Each row reports the per-frame median and p95 in ms. The encoder alternates between two pictures that
// differ in the chosen tiles, so every frame sees the same change.
//
// Targets: an unchanged 5K frame within 1.3 × the memcmp on one thread, and within 0.2 ms when the source
// says nothing changed; a fully changed 5K frame within 7 ms on all cores.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sender/pipeline/tile_delta_encoder.h"

namespace {

constexpr int kTile = KZTileDeltaEncoder::kTileSize;

struct Size {
  const char* name;
  int width, height;
};
constexpr Size kSizes[] = {{"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160}, {"5K", 5120, 2880}};

struct Change {
  const char* name;
  int percent;
};
constexpr Change kChanges[] = {{"nothing", 0}, {"1pct", 1}, {"12pct", 12}, {"all", 100}};

// Two pictures that differ in `percent` of the tiles, evenly spread, and the rectangles of those tiles.
struct Scene {
  int width, height;
  std::vector<std::uint8_t> a, b;
  std::vector<qv::capture::Rect> rects;
};

void paintDesktop(std::vector<std::uint8_t>& bytes, int width, int height) {
  // Text-like rows of glyph dots on flat panels: compresses like a desktop, not like noise.
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(bytes.data() + std::size_t(y) * width * 4);
    const bool textLine = (y % 18) < 12;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t panel = 0xFF202020u + std::uint32_t((x / 640) * 0x00101010u);
      const bool ink = textLine && ((x * 7 + y * 3) % 11 < 3) && (x % 9 != 0);
      row[x] = ink ? 0xFFE0E0E0u : panel;
    }
  }
}

const Scene& sceneFor(const Size& size, int percent) {
  static std::map<std::string, std::unique_ptr<Scene>> scenes;
  const std::string key = std::string(size.name) + std::to_string(percent);
  auto& scene = scenes[key];
  if (scene) return *scene;
  scene = std::make_unique<Scene>();
  scene->width = size.width;
  scene->height = size.height;
  scene->a.resize(std::size_t(size.width) * size.height * 4);
  paintDesktop(scene->a, size.width, size.height);
  scene->b = scene->a;
  const int columns = (size.width + kTile - 1) / kTile;
  const int rows = (size.height + kTile - 1) / kTile;
  const int tiles = columns * rows;
  const int changed = percent == 100 ? tiles : tiles * percent / 100;
  for (int i = 0; i < changed; ++i) {
    const int tile = int(std::int64_t(i) * tiles / std::max(changed, 1));
    const int x0 = (tile % columns) * kTile;
    const int y0 = (tile / columns) * kTile;
    const int w = std::min(kTile, size.width - x0);
    const int h = std::min(kTile, size.height - y0);
    // A change in the tile's last row, the costliest to find.
    std::uint8_t* pixel = scene->b.data() + (std::size_t(y0 + h - 1) * size.width + x0 + w / 2) * 4;
    pixel[0] ^= 0x55;
    scene->rects.push_back({x0, y0, w, h});
  }
  if (percent == 100) scene->rects = {{0, 0, size.width, size.height}};
  return *scene;
}

using Clock = std::chrono::steady_clock;

// Times `frame` once per iteration and reports the median and p95 in ms.
template <class Work>
void timeFrames(benchmark::State& state, Work&& frame) {
  frame();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    frame();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    ms.push_back(elapsed.count() * 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void tileDelta(benchmark::State& state, Size size, Change change, bool withRects, int threads) {
  const Scene& scene = sceneFor(size, change.percent);
  KZTileDeltaEncoder encoder(threads);
  const std::size_t pitch = std::size_t(size.width) * 4;
  encoder.encodeBGRA(scene.a.data(), size.width, size.height, pitch, true);
  bool toB = true;
  std::size_t bytes = 0;
  const std::optional<std::vector<qv::capture::Rect>> rects =
      withRects ? std::optional(scene.rects) : std::nullopt;
  timeFrames(state, [&] {
    const auto& picture = toB ? scene.b : scene.a;
    auto delta = encoder.encodeBGRA(picture.data(), size.width, size.height, pitch, false, rects);
    bytes = delta ? delta->payload().size() : 0;
    benchmark::DoNotOptimize(bytes);
    toB = !toB;
  });
  state.counters["out_bytes"] = double(bytes);
}

void memcmpBound(benchmark::State& state, Size size) {
  const Scene& scene = sceneFor(size, 0);
  std::vector<std::uint8_t> copy = scene.a;
  timeFrames(state, [&] { benchmark::DoNotOptimize(std::memcmp(scene.a.data(), copy.data(), copy.size())); });
}

void memcpyBound(benchmark::State& state, Size size) {
  const Scene& scene = sceneFor(size, 0);
  std::vector<std::uint8_t> copy(scene.a.size());
  timeFrames(state, [&] {
    std::memcpy(copy.data(), scene.a.data(), copy.size());
    benchmark::ClobberMemory();
  });
}

void lz4Bound(benchmark::State& state, Size size) {
  const Scene& scene = sceneFor(size, 0);
  std::vector<char> out(KZTileDeltaEncoder::kCompressedScratchSize);
  constexpr int kBlock = KZTileDeltaEncoder::kTileScratchSize;
  timeFrames(state, [&] {
    for (std::size_t offset = 0; offset < scene.a.size(); offset += kBlock) {
      const int length = int(std::min<std::size_t>(kBlock, scene.a.size() - offset));
      benchmark::DoNotOptimize(LZ4_compress_default(reinterpret_cast<const char*>(scene.a.data() + offset),
                                                    out.data(), length, int(out.size())));
    }
  });
}

void registerAll() {
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  for (const Size& size : kSizes) {
    const std::string prefix = std::string(size.name) + "/";
    benchmark::RegisterBenchmark((prefix + "bound/memcmp_two_frames").c_str(), memcmpBound, size)->UseManualTime();
    benchmark::RegisterBenchmark((prefix + "bound/memcpy_frame").c_str(), memcpyBound, size)->UseManualTime();
    benchmark::RegisterBenchmark((prefix + "bound/lz4_frame_1t").c_str(), lz4Bound, size)->UseManualTime();
    for (const Change& change : kChanges) {
      for (bool withRects : {false, true}) {
        for (int threads : {1, cores}) {
          const std::string name = prefix + "tile_delta/" + change.name + (withRects ? "/rects" : "/no_rects") +
                                   "/" + std::to_string(threads) + "t";
          benchmark::RegisterBenchmark(name.c_str(), tileDelta, size, change, withRects, threads)->UseManualTime();
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
