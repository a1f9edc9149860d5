// Per-frame cost of BGRA→NV12 and of encoding, each beside a memcpy of the same frame timed in the
// same run (the bound the machine's memory sets).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/capture/synthetic_scene.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"

namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelBufferRef;
using qv::pixel::PixelFormat;
using Clock = std::chrono::steady_clock;

constexpr int kScenes = 4;

struct Size {
  int width;
  int height;
};
constexpr Size kSizes[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}, {5120, 2880}};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> samples, double fraction) {
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[index];
}

class Figures {
 public:
  void add(double ms) { samples_.push_back(ms); }
  void addMemcpy(double ms) { memcpy_.push_back(ms); }
  void report(benchmark::State& state) const {
    state.counters["median_ms"] = percentile(samples_, 0.5);
    state.counters["p95_ms"] = percentile(samples_, 0.95);
    state.counters["memcpy_median_ms"] = percentile(memcpy_, 0.5);
    state.counters["memcpy_p95_ms"] = percentile(memcpy_, 0.95);
  }

 private:
  std::vector<double> samples_;
  std::vector<double> memcpy_;
};

// Copies the frame's bytes once and records how long it took.
void timeMemcpy(const PixelBuffer& frame, std::vector<std::uint8_t>& target, Figures& figures) {
  const auto start = Clock::now();
  std::memcpy(target.data(), frame.plane(0).data, frame.byteSize());
  benchmark::ClobberMemory();
  figures.addMemcpy(milliseconds(Clock::now() - start));
}

std::vector<PixelBufferRef> scenes(Size size) {
  std::vector<PixelBufferRef> frames;
  for (int i = 0; i < kScenes; ++i) {
    auto frame = std::make_shared<PixelBuffer>(PixelFormat::BGRA, size.width, size.height);
    qv::capture::renderSyntheticScene(*frame, i * 3);
    frames.push_back(frame);
  }
  return frames;
}

void bgraToNv12(benchmark::State& state, qv::codec::ConversionThreading threading) {
  const Size size = kSizes[state.range(0)];
  const auto frames = scenes(size);
  PixelBuffer nv12(PixelFormat::NV12, size.width, size.height);
  std::vector<std::uint8_t> copy(frames[0]->byteSize());
  Figures figures;
  std::size_t n = 0;
  for (auto _ : state) {
    const PixelBuffer& source = *frames[n++ % frames.size()];
    const auto start = Clock::now();
    qv::codec::convertBGRAToNV12(source, nv12, threading);
    figures.add(milliseconds(Clock::now() - start));
    timeMemcpy(source, copy, figures);
  }
  figures.report(state);
}

void convertOneThread(benchmark::State& state) { bgraToNv12(state, qv::codec::ConversionThreading::singleThread); }
void convertBanded(benchmark::State& state) { bgraToNv12(state, qv::codec::ConversionThreading::banded); }

// One frame in flight, as the pipeline runs it: submit, wait for the output, submit the next.
void encode(benchmark::State& state, qv::codec::VideoCodec codec) {
  const Size size = kSizes[state.range(0)];
  std::vector<PixelBufferRef> frames;
  for (const auto& bgra : scenes(size)) {
    auto nv12 = std::make_shared<PixelBuffer>(PixelFormat::NV12, size.width, size.height);
    qv::codec::convertBGRAToNV12(*bgra, *nv12);
    frames.push_back(nv12);
  }
  qv::codec::EncoderSettings settings;
  settings.codec = codec;
  settings.width = size.width;
  settings.height = size.height;
  settings.frameRate = 60;
  settings.averageBitRate = 50'000'000;
  std::mutex mutex;
  std::condition_variable done;
  bool ready = false;
  std::string error;
  auto encoder = qv::codec::createVideoEncoder(
      settings,
      [&](qv::codec::EncodeOutput) {
        std::lock_guard lock(mutex);
        ready = true;
        done.notify_all();
      },
      &error);
  if (!encoder) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.SetLabel(encoder->implementationName());
  std::vector<std::uint8_t> copy(frames[0]->byteSize());
  Figures figures;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    encoder->encode(frames[n % kScenes], n, false);
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return ready; });
      ready = false;
    }
    figures.add(milliseconds(Clock::now() - start));
    timeMemcpy(*frames[n % kScenes], copy, figures);
    ++n;
  }
  figures.report(state);
}

void encodeX264(benchmark::State& state) { encode(state, qv::codec::VideoCodec::h264); }
void encodeX265(benchmark::State& state) { encode(state, qv::codec::VideoCodec::hevc); }

}  // namespace

BENCHMARK(convertOneThread)->DenseRange(0, 3)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(convertBanded)->DenseRange(0, 3)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encodeX264)->DenseRange(0, 3)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encodeX265)->DenseRange(0, 3)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
