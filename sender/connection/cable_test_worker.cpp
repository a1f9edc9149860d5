#include "sender/connection/cable_test_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "sender/link/wire/monitor_protocol.h"

namespace {

// Shared with the send completions, which may outlive the worker. A completion takes errorLock, releases
// it, and only then takes flightLock; the worker reads the error while holding flightLock. No one holds
// both the other way round.
struct SharedState {
  std::mutex flightLock;
  std::condition_variable flightChanged;
  int inFlight = 0;

  std::mutex errorLock;
  std::optional<KZSecureSendError> error;
  std::uint64_t completedBytes = 0;

  bool hasError() {
    std::lock_guard lock(errorLock);
    return error.has_value();
  }

  void completed(std::optional<KZSecureSendError> sendError) {
    {
      std::lock_guard lock(errorLock);
      if (!sendError) {
        completedBytes += KXCableTest::kProbePayloadBytes;
      } else if (!error) {
        error = std::move(sendError);
      }
    }
    std::lock_guard lock(flightLock);
    --inFlight;
    flightChanged.notify_all();
  }
};

// Waits for room in the window and takes a place in it; false when the test is to end instead.
bool reserveSend(SharedState& state, const qv::dispatch::Clock& clock, qv::dispatch::TimePoint deadline, bool first) {
  std::unique_lock lock(state.flightLock);
  while (state.inFlight > KXCableTest::kMaxInFlight - 1) {
    if (state.hasError() || clock.now() >= deadline) break;
    state.flightChanged.wait_for(lock, KXCableTest::kWaitStep);
  }
  if (state.hasError() || (!first && clock.now() >= deadline)) return false;
  ++state.inFlight;
  return true;
}

// Timed by `clock` like the rest of the test, in wait steps of real time.
void drain(SharedState& state, const qv::dispatch::Clock& clock) {
  const qv::dispatch::TimePoint drainDeadline = clock.now() + KXCableTest::kDrainWait;
  std::unique_lock lock(state.flightLock);
  while (state.inFlight > 0 && clock.now() < drainDeadline) {
    state.flightChanged.wait_for(lock, KXCableTest::kWaitStep);
  }
}

}  // namespace

KXCableTestOutcome sendCableTestBlocks(const KXCableTestSend& send, const qv::dispatch::Clock& clock) {
  auto state = std::make_shared<SharedState>();
  const qv::dispatch::TimePoint start = clock.now();
  const qv::dispatch::TimePoint deadline = start + KXCableTest::kDuration;
  KXCableTestOutcome outcome;
  for (int i = 0; i < KXCableTest::kMaxSends; ++i) {
    if (i > 0 && clock.now() >= deadline) break;
    if (state->hasError()) break;
    if (!reserveSend(*state, clock, deadline, i == 0)) break;
    ++outcome.sends;
    send([state](std::optional<KZSecureSendError> error) { state->completed(std::move(error)); });
  }
  drain(*state, clock);

  std::lock_guard lock(state->errorLock);
  if (state->error) {
    outcome.error = state->error;
    return outcome;
  }
  const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now() - start).count();
  outcome.gigabitsPerSecond = cableTestRate(state->completedBytes, elapsed);
  return outcome;
}

double cableTestRate(std::uint64_t completedBytes, std::int64_t elapsedNanoseconds) {
  const double elapsed = static_cast<double>(std::max<std::int64_t>(elapsedNanoseconds, 1));
  return static_cast<double>(completedBytes) * 8.0 / 1e9 / (elapsed / 1e9);
}

KXBytes makeCableTestProbe() {
  std::optional<KXBytes> probe = KXMonitorProtocol::makeFramedPacket(
      KXMonitorPacketType::connectionProbe, KXCableTest::kProbePayloadBytes, [](std::span<std::uint8_t> payload) {
        std::memset(payload.data(), 0, payload.size());
        return true;
      });
  return std::move(*probe);
}
