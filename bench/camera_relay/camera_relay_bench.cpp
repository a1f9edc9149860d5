// The camera relay's cost per frame: planar YUV 4:2:0 from the camera to NV12, then H.264 encoding at the
// relay's settings, in wall time and in CPU time of the whole process (the encoder's threads included),
// beside a memcpy of the same picture timed in the same run. "core_share_30fps" is the CPU time of 30
// frames per second of wall time: the target is at most 0.25 at 1280 x 720.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/camera/camera_synthetic.h"
#include "platform/camera/yuv420_nv12.h"
#include "platform/codec/video_encoder.h"

namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelFormat;
using Clock = std::chrono::steady_clock;

constexpr int kFrameRate = 30;
constexpr int kPictures = 30;

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Camera pictures as a device would give them: planar 4:2:0, made from the synthetic camera's pattern.
std::vector<std::vector<std::uint8_t>> planarPictures(int width, int height) {
  std::vector<std::vector<std::uint8_t>> pictures;
  PixelBuffer nv12(PixelFormat::NV12, width, height);
  for (int i = 0; i < kPictures; ++i) {
    qv::camera::drawSyntheticCameraFrame(nv12, i);
    std::vector<std::uint8_t> planar(static_cast<std::size_t>(width) * height * 3 / 2);
    for (int y = 0; y < height; ++y) std::memcpy(planar.data() + y * width, nv12.plane(0).data + y * nv12.plane(0).stride, width);
    std::uint8_t* u = planar.data() + width * height;
    std::uint8_t* v = u + width * height / 4;
    for (int y = 0; y < height / 2; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        u[y * width / 2 + x] = nv12.plane(1).data[y * nv12.plane(1).stride + 2 * x];
        v[y * width / 2 + x] = nv12.plane(1).data[y * nv12.plane(1).stride + 2 * x + 1];
      }
    }
    pictures.push_back(std::move(planar));
  }
  return pictures;
}

void BM_CameraRelayFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto pictures = planarPictures(width, height);
  qv::codec::EncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.frameRate = kFrameRate;
  settings.keyFrameInterval = 2 * kFrameRate;
  settings.keyFrameIntervalSeconds = 0;
  settings.averageBitRate = width < 1000 ? 2500000 : 5000000;
  std::mutex mutex;
  std::condition_variable done;
  int outputs = 0;
  std::string error;
  auto encoder = qv::codec::createVideoEncoder(
      settings,
      [&](qv::codec::EncodeOutput) {
        std::lock_guard lock(mutex);
        ++outputs;
        done.notify_all();
      },
      &error);
  if (!encoder) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> convertMs, encodeMs, cpu, copyMs;
  std::vector<std::uint8_t> copy(pictures[0].size());
  std::int64_t index = 0;
  for (auto _ : state) {
    const auto& planar = pictures[index % kPictures];
    auto nv12 = std::make_shared<PixelBuffer>(PixelFormat::NV12, width, height);
    const double cpu0 = cpuMs();
    auto t0 = Clock::now();
    std::memcpy(copy.data(), planar.data(), planar.size());
    benchmark::ClobberMemory();
    copyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    t0 = Clock::now();
    qv::camera::convertYUV420ToNV12(planar.data(), planar.size(), width, height, *nv12);
    const auto t1 = Clock::now();
    encoder->encode(nv12, index * 1000000000LL / kFrameRate, index == 0);
    ++index;
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return outputs == index; });
    }
    const auto t2 = Clock::now();
    convertMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    encodeMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    cpu.push_back(cpuMs() - cpu0);
  }
  state.counters["convert_median_ms"] = median(convertMs);
  state.counters["encode_median_ms"] = median(encodeMs);
  state.counters["memcpy_median_ms"] = median(copyMs);
  state.counters["cpu_median_ms"] = median(cpu);
  state.counters["core_share_30fps"] = median(cpu) * kFrameRate / 1000.0;
  state.SetLabel(encoder->implementationName());
}

BENCHMARK(BM_CameraRelayFrame)->Args({640, 480})->Args({1280, 720})->Iterations(150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
