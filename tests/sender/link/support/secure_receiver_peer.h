#pragma once
// The receiver's own secure library (identity and trust files, handshake, envelopes) as the sender's peer
// in tests, frame in and frame out. Hooks change what it sends, for the faults the real receiver never
// makes.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"
#include "tests/support/temp_folder.h"

namespace secure_test {

using Bytes = std::vector<std::uint8_t>;
using Key32 = std::array<std::uint8_t, 32>;

// A whole frame: 4-byte big-endian length, type, payload.
Bytes frame(std::uint8_t type, const Bytes& payload);

struct Frame {
  std::uint8_t type;
  Bytes payload;
};
// Cuts whole frames off the front of `stream`.
std::vector<Frame> takeFrames(Bytes& stream);

class ReceiverPeer {
 public:
  enum class State { idle, helloSent, awaitingConfirm, established };

  // A fresh identity in a folder of its own; the PIN on its screen is "123456".
  ReceiverPeer();
  ~ReceiverPeer();
  // A copy is the same receiver as it stands now (its channel included), sharing the identity folder.
  ReceiverPeer(const ReceiverPeer&) = default;
  ReceiverPeer& operator=(const ReceiverPeer&) = default;

  // Opens a connection: a fresh nonce and the hello frame (0x01).
  Bytes hello();
  // Answers one frame from the sender: the challenge, a reject, or nothing. Envelopes are opened into
  // `received`; one that does not open throws, as the receiver drops the link then.
  std::vector<Bytes> handle(const Frame& frame);
  // Back to idle without a hello, as when a connection ends; the PIN, its attempts and a lockout stay.
  void reset();

  // An envelope frame (0x05) with the next send sequence number.
  Bytes seal(std::uint8_t innerType, const Bytes& payload);
  // Opens an envelope payload; none when it fails (sequence or tag).
  std::optional<Frame> open(const Bytes& payload);

  State state() const;
  // The PIN the receiver's screen shows (six digits).
  void setPin(const std::string& pin);
  // Starts a PIN lockout, as after too many wrong answers.
  void lockOut();
  void trustSender(const Key32& senderStatic);
  bool trusts(const Key32& senderStatic) const;

  Key32 staticPublic{};
  std::vector<Frame> received;
  std::vector<std::string> rejectsSent;

  std::function<void(Bytes& payload)> mutateHello;
  std::function<void(Bytes& payload)> mutateChallenge;

 private:
  std::vector<Bytes> handleReply(const Bytes& reply);
  std::vector<Bytes> handleConfirm(const Bytes& confirm);
  std::vector<Bytes> reject(const std::string& reason);

  std::shared_ptr<qvtest::TempFolder> folder_ = std::make_shared<qvtest::TempFolder>("qv-receiver-peer");
  kx_sec_store store_{};
  kx_sec_session session_{};
  std::string pin_ = "123456";
};

// Byte helpers for building frames in tests.
Bytes cat(std::initializer_list<Bytes> parts);
Bytes bytes(const Key32& key);
Bytes ascii(const std::string& text);

}  // namespace secure_test
