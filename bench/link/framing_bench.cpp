// Frame building and draining beside a plain memcpy of the same bytes, for a 64 KiB payload and a
// 5120 x 2880 NV12-sized payload of 22,118,400 bytes. Figures are bytes of payload per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sender/link/monitor_protocol.h"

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

std::size_t framesPerStream(std::size_t payloadSize) {
  return std::max<std::size_t>(1, kDrainStreamBytes / (payloadSize + P::kHeaderSize));
}

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> source = payloadOf(size);
  std::vector<std::uint8_t> destination(size, 1);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MakeFramedPacket(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> source = payloadOf(size);
  for (auto _ : state) {
    auto frame = P::makeFramedPacket(KXMonitorPacketType::videoFrame, state.range(0), [&](std::span<std::uint8_t> payload) {
      std::memcpy(payload.data(), source.data(), size);
      return true;
    });
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MakePacket(benchmark::State& state) {
  const std::vector<std::uint8_t> source = payloadOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    KXBytes frame = P::makePacket(KXMonitorPacketType::tileDeltaFrame, source);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The stream a receive buffer holds: frames back to back.
std::vector<std::uint8_t> streamOf(std::size_t payloadSize, std::size_t frames) {
  const KXBytes frame = P::makePacket(KXMonitorPacketType::videoFrame, payloadOf(payloadSize));
  std::vector<std::uint8_t> stream;
  stream.reserve(frame.size() * frames);
  for (std::size_t i = 0; i < frames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  return stream;
}

// The same payload bytes copied out of the same freshly filled receive buffer, frame by frame, into one
// destination: the cost draining adds is what exceeds this.
void BM_MemcpyFromReceiveBuffer(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::size_t frames = framesPerStream(size);
  const std::vector<std::uint8_t> stream = streamOf(size, frames);
  std::vector<std::uint8_t> destination(size, 1);
  KXReceiveBuffer buffer;
  for (auto _ : state) {
    state.PauseTiming();
    buffer.append(stream);
    state.ResumeTiming();
    const std::uint8_t* frame = buffer.readable().data();
    for (std::size_t i = 0; i < frames; ++i, frame += size + P::kHeaderSize) {
      std::memcpy(destination.data(), frame + P::kHeaderSize, size);
      benchmark::DoNotOptimize(destination.data());
      benchmark::ClobberMemory();
    }
    buffer.consume(buffer.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frames * size));
}

void BM_DrainPacket(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::size_t frames = framesPerStream(size);
  const std::vector<std::uint8_t> stream = streamOf(size, frames);
  KXReceiveBuffer buffer;
  for (auto _ : state) {
    state.PauseTiming();
    buffer.append(stream);
    state.ResumeTiming();
    while (auto packet = P::drainPacket(buffer)) {
      benchmark::DoNotOptimize(packet->payload.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frames * size));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_MakeFramedPacket)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_MakePacket)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_MemcpyFromReceiveBuffer)->Arg(kSmallPayload)->Arg(kLargePayload);
BENCHMARK(BM_DrainPacket)->Arg(kSmallPayload)->Arg(kLargePayload);

BENCHMARK_MAIN();
