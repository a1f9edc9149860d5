#pragma once
// Both sides' secure sessions in one process: a transport that keeps what the sender's send queue writes,
// and the handshake steps between the sender's session and the receiver's.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"
#include "sender/link/secure/secure_session.h"
#include "sender/link/secure/secure_transport.h"

namespace interop {

using Bytes = std::vector<std::uint8_t>;

// Keeps every frame the sender writes, in order; each write completes at once.
class CapturingTransport : public KZSecureTransport {
 public:
  void send(KXBytes frame, Completion done) override { record(std::move(frame), std::move(done)); }
  void sendFinal(KXBytes frame, Completion done) override { record(std::move(frame), std::move(done)); }

  // The next frame written; waits for it five seconds at most, then fails the test and returns no bytes.
  Bytes next();
  // The next frame written, or none when none comes within `limit`.
  std::optional<Bytes> next_within(std::chrono::milliseconds limit);

 private:
  void record(KXBytes frame, Completion done);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Bytes> frames_;
};

// The payload of a framed message (after the length and the type byte).
Bytes payload_of(const KXBytes& frame);

// Receiver hello, the sender's reply, the receiver's answer to it: the receiver's result, with its PIN
// challenge (if any) in `challenge`.
int hello_and_reply(KZSecureSession& sender, kx_sec_session& receiver, const kx_sec_store& store,
                    std::optional<std::string_view> pin, Bytes* challenge);

// Pairs the two sides by the receiver's PIN; true when both are established.
bool pair_by_pin(KZSecureSession& sender, kx_sec_session& receiver, kx_sec_store& store);

}  // namespace interop
