#pragma once
// The cable test's sender: pushes probe blocks through the secure channel for a fixed time, with a bounded
// number in flight, and reports the rate of the payload whose sends completed. It blocks the thread it
// runs on for at most the test duration, one wait step and the drain wait.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/dispatch/clock.h"
#include "sender/link/wire/byte_buffer.h"
#include "sender/link/secure/secure_transport.h"

namespace KXCableTest {

inline constexpr qv::dispatch::Duration kDuration = std::chrono::milliseconds(1500);
inline constexpr int kMaxSends = 2000;
// A new send waits while this many are in flight.
inline constexpr int kMaxInFlight = 8;
inline constexpr qv::dispatch::Duration kWaitStep = std::chrono::milliseconds(100);
inline constexpr qv::dispatch::Duration kDrainWait = std::chrono::seconds(1);
// Counted per completed send: the payload only, not its framing or sealing.
inline constexpr std::size_t kProbePayloadBytes = 1'000'000;

}  // namespace KXCableTest

struct KXCableTestOutcome {
  int sends = 0;
  // The first failed send; the rate is none when there was one.
  std::optional<KZSecureSendError> error;
  std::optional<double> gigabitsPerSecond;
};

// Closed by the session's stop: no probe block reaches the secure channel after that, so that a stopped
// test cannot take a sequence number of the session's next link.
class KXCableTestGate {
 public:
  // Runs `send` while the gate is open, holding the gate shut meanwhile; returns whether it ran.
  bool passIfOpen(const std::function<void()>& send) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    send();
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  bool open_ = true;
};

// Hands one probe block to the secure channel; `completion` runs exactly once, on any thread.
using KXCableTestSend = std::function<void(KZSecureSendCompletion completion)>;

// Sends probe blocks until the duration has passed (the first block always goes), kMaxSends were sent
// or a send failed, then waits for the sends in flight at most kDrainWait. Sends still in flight after
// that are not counted, and their time is. `clock` times the test.
KXCableTestOutcome sendCableTestBlocks(const KXCableTestSend& send, const qv::dispatch::Clock& clock);

// completedBytes × 8 / 10^9 / (elapsed / 10^9), with an elapsed time of at least 1 ns.
double cableTestRate(std::uint64_t completedBytes, std::int64_t elapsedNanoseconds);

// The probe frame: a connection probe (0x40) whose payload is kProbePayloadBytes zero bytes.
KXBytes makeCableTestProbe();
