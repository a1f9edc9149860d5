// Presentation per picture under a private Xvfb, wall time and the process's CPU time, beside a memcpy of
// the same picture: a whole BGRA picture (tile delta), a decoded NV12 picture, raw NV12 planes (copied,
// then converted), and one 64×64 change of a BGRA picture. KX_RECEIVER_RENDER_DRIVER picks the presenter
// as in the receiver (unset: by what the machine has; "surface", "opengl", "software").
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

kx_window* window_for(benchmark::State& state) {
  session& s = shared_session();
  if (s.window == nullptr) state.SkipWithError("no presenter");
  return s.window;
}

// The window takes the picture's size on the first picture; the events that follow are drained so the
// timed pictures all go to the final surface.
void settle(kx_window* window, const qv::pixel::PixelBufferRef& frame) {
  kx_window_render_frame(window, frame, 0);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  kx_window_repaint(window);
}

qv::pixel::PixelBufferRef bgra_frame(int w, int h) {
  auto frame = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, w, h);
  for (int y = 0; y < h; ++y) std::memset(frame->plane(0).data + y * frame->plane(0).stride, y & 0xff, std::size_t(w) * 4);
  return frame;
}

qv::pixel::PixelBufferRef nv12_frame(int w, int h) {
  auto frame = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::NV12, w, h);
  for (int y = 0; y < h; ++y) std::memset(frame->plane(0).data + y * frame->plane(0).stride, 16 + y % 200, std::size_t(w));
  for (int y = 0; y < h / 2; ++y) std::memset(frame->plane(1).data + y * frame->plane(1).stride, 100 + y % 50, std::size_t(w));
  return frame;
}

void PresentWholeBgra(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  kx_window* window = window_for(state);
  if (window == nullptr) return;
  const qv::pixel::PixelBufferRef frame = bgra_frame(w, h);
  settle(window, frame);
  for (auto _ : state) {
    if (kx_window_render_frame(window, frame, 0) != 0) state.SkipWithError("render failed");
  }
}

void PresentDecodedNv12(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  kx_window* window = window_for(state);
  if (window == nullptr) return;
  const qv::pixel::PixelBufferRef frame = nv12_frame(w, h);
  settle(window, frame);
  for (auto _ : state) {
    if (kx_window_render_frame(window, frame, 0) != 0) state.SkipWithError("render failed");
  }
}

void PresentRawNv12(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  kx_window* window = window_for(state);
  if (window == nullptr) return;
  const qv::pixel::PixelBufferRef frame = nv12_frame(w, h);
  settle(window, frame);
  const qv::pixel::Plane& y = frame->plane(0);
  const qv::pixel::Plane& c = frame->plane(1);
  for (auto _ : state) {
    if (kx_window_render_nv12_ex(window, y.data, int(y.stride), c.data, int(c.stride), w, h, 0, 0) != 0)
      state.SkipWithError("render failed");
  }
}

void PresentChange64(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  kx_window* window = window_for(state);
  if (window == nullptr) return;
  const qv::pixel::PixelBufferRef frame = bgra_frame(w, h);
  settle(window, frame);
  const std::vector<kx_video_rect> changed{{w / 2, h / 2, 64, 64}};
  for (auto _ : state) {
    if (kx_window_render_frame(window, frame, 0, &changed) != 0) state.SkipWithError("render failed");
  }
}

void MemcpyBgraFrame(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(1) * 4;
  std::vector<std::uint8_t> from(bytes, 1);
  std::vector<std::uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({2560, 1440})->Args({3840, 2160});
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5);
  b->ComputeStatistics("p95", [](const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[(sorted.size() * 95 + 99) / 100 - 1];
  });
}

BENCHMARK(PresentWholeBgra)->Apply(sizes);
BENCHMARK(PresentDecodedNv12)->Apply(sizes);
BENCHMARK(PresentRawNv12)->Apply(sizes);
BENCHMARK(PresentChange64)->Apply(sizes);
BENCHMARK(MemcpyBgraFrame)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
