// Frame building and draining beside a plain memcpy of the same bytes, for a 64 KiB payload and a
// 5120 x 2880 NV12-sized payload of 22,118,400 bytes. Figures are payload bytes per second; "faults" counts
// page faults per iteration, which must stay 0: a sender making frames continuously reuses heap memory.
// Each benchmark runs its operation once before measuring, so first-touch faults stay out of the figures.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "sender/link/wire/monitor_protocol.h"

namespace {

namespace P = KXMonitorProtocol;

constexpr std::int64_t kSmallPayload = 64 * 1024;
constexpr std::int64_t kLargePayload = 22118400;
// Draining empties a receive buffer of about this many bytes of frames (one frame at least).
constexpr std::size_t kDrainStreamBytes = 64 * 1024 * 1024;

std::vector<std::uint8_t> payloadOf(std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 131);
  return payload;
}

std::int64_t pageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Runs `operation` once as a warm-up, then once per iteration, and reports bytes and faults. The operation
// is told whether it is timed, so that it pauses the timing for its set-up only then.
template <class Operation>
void measure(benchmark::State& state, std::int64_t bytesPerIteration, Operation&& operation) {
  operation(false);
  const std::int64_t faultsBefore = pageFaults();
  for (auto _ : state) operation(true);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(pageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> source = payloadOf(size);
  std::vector<std::uint8_t> destination(size, 1);
  measure(state, state.range(0), [&](bool) {
    std::memcpy(destination.data(), source.data(), size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  });
}

void BM_MakeFramedPacket(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> source = payloadOf(size);
  measure(state, state.range(0), [&](bool) {
    const auto writePayload = [&](std::span<std::uint8_t> payload) {
      std::memcpy(payload.data(), source.data(), size);
      return true;
    };
    auto frame = P::makeFramedPacket(KXMonitorPacketType::videoFrame, state.range(0), writePayload);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  });
}

void BM_MakePacket(benchmark::State& state) {
  const std::vector<std::uint8_t> source = payloadOf(static_cast<std::size_t>(state.range(0)));
  measure(state, state.range(0), [&](bool) {
    KXBytes frame = P::makePacket(KXMonitorPacketType::tileDeltaFrame, source);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  });
}

// A receive buffer refilled, outside the timing, with the same frames before every iteration.
class FilledReceiveBuffer {
 public:
  explicit FilledReceiveBuffer(std::size_t payloadSize)
      : frames_(std::max<std::size_t>(1, kDrainStreamBytes / (payloadSize + P::kHeaderSize))) {
    const KXBytes frame = P::makePacket(KXMonitorPacketType::videoFrame, payloadOf(payloadSize));
    stream_.reserve(frame.size() * frames_);
    for (std::size_t i = 0; i < frames_; ++i) stream_.insert(stream_.end(), frame.begin(), frame.end());
  }

  KXReceiveBuffer& refill(benchmark::State& state, bool timed) {
    if (timed) state.PauseTiming();
    buffer_.append(stream_);
    if (timed) state.ResumeTiming();
    return buffer_;
  }
  std::size_t frames() const { return frames_; }

 private:
  std::size_t frames_;
  std::vector<std::uint8_t> stream_;
  KXReceiveBuffer buffer_;
};

// The same payload bytes copied out of an equally fresh receive buffer, frame by frame, into one
// destination: the cost draining adds is what exceeds this.
void BM_MemcpyFromReceiveBuffer(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  FilledReceiveBuffer filled(size);
  std::vector<std::uint8_t> destination(size, 1);
  measure(state, static_cast<std::int64_t>(filled.frames() * size), [&](bool timed) {
    KXReceiveBuffer& buffer = filled.refill(state, timed);
    const std::uint8_t* frame = buffer.readable().data();
    for (std::size_t i = 0; i < filled.frames(); ++i, frame += size + P::kHeaderSize) {
      std::memcpy(destination.data(), frame + P::kHeaderSize, size);
      benchmark::DoNotOptimize(destination.data());
      benchmark::ClobberMemory();
    }
    buffer.consume(buffer.size());
  });
}

void BM_DrainPacket(benchmark::State& state) {
  FilledReceiveBuffer filled(static_cast<std::size_t>(state.range(0)));
  measure(state, static_cast<std::int64_t>(filled.frames()) * state.range(0), [&](bool timed) {
    KXReceiveBuffer& buffer = filled.refill(state, timed);
    while (auto packet = P::drainPacket(buffer)) {
      benchmark::DoNotOptimize(packet->payload.data());
      benchmark::ClobberMemory();
    }
  });
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_MakeFramedPacket)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_MakePacket)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_MemcpyFromReceiveBuffer)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_DrainPacket)->Arg(kSmallPayload)->Arg(kLargePayload);

BENCHMARK_MAIN();
