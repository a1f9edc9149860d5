// NV12 upload + present per frame under a private Xvfb, beside a memcpy of the same frame.
// KX_RECEIVER_RENDER_DRIVER picks the renderer as in the receiver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "receiver/present/window.h"
#include "tests/support/xvfb_server.h"

namespace {

struct session {
  std::unique_ptr<qv::test::XvfbServer> xvfb;
  std::unique_ptr<qv::test::ScopedDisplayVariable> display;
  kx_window* window = nullptr;
};

session& shared_session() {
  static session s = [] {
    session out;
    std::string error;
    out.xvfb = qv::test::XvfbServer::start({5120, 2880, 24, {}}, &error);
    if (out.xvfb == nullptr) return out;
    out.display = std::make_unique<qv::test::ScopedDisplayVariable>(out.xvfb->display());
    out.window = kx_window_create(0);
    return out;
  }();
  return s;
}

void NV12UploadPresent(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  session& s = shared_session();
  if (s.window == nullptr) {
    state.SkipWithError("no presenter");
    return;
  }
  SDL_SetWindowSize(kx_window_sdl(s.window), w, h);
  std::vector<std::uint8_t> y(static_cast<std::size_t>(w) * h, 120);
  std::vector<std::uint8_t> uv(static_cast<std::size_t>(w) * h / 2, 128);
  for (auto _ : state) {
    if (kx_window_render_nv12_ex(s.window, y.data(), w, uv.data(), w, w, h, 0, 0) != 0)
      state.SkipWithError("render failed");
  }
}

void MemcpyFrame(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(1) * 3 / 2;
  std::vector<std::uint8_t> from(bytes, 1);
  std::vector<std::uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({2560, 1440})->Args({3840, 2160})->Args({5120, 2880});
  b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);
  b->ComputeStatistics("p95", [](const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[(sorted.size() * 95 + 99) / 100 - 1];
  });
}

BENCHMARK(NV12UploadPresent)->Apply(sizes);
BENCHMARK(MemcpyFrame)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
