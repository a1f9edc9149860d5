#pragma once
// A receiver written for the tests from the receiver's side of the secure channel, on libsodium, so that
// the sender is checked against an independent implementation: hello, both challenge modes, the pairing
// confirmation, rejects, a trust list, a PIN and envelopes in both directions. Hooks let a test change
// what it sends.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

class ScriptedReceiver {
 public:
  enum class State { idle, helloSent, awaitingConfirm, established };

  ScriptedReceiver();

  // Opens a connection: a fresh nonce and the hello frame (0x01).
  Bytes hello();
  // Answers one frame from the sender: the challenge, a reject, or nothing. Envelopes are opened into
  // `received`.
  std::vector<Bytes> handle(const Frame& frame);

  // An envelope frame (0x05) with the next send sequence number.
  Bytes seal(std::uint8_t innerType, const Bytes& payload);
  // Opens an envelope payload; none when it fails (sequence or tag).
  std::optional<Frame> open(const Bytes& payload);

  State state = State::idle;
  std::string pin = "123456";
  bool lockedOut = false;
  std::set<Key32> trustedSenders;
  Key32 staticPublic{};
  std::vector<Frame> received;
  std::vector<std::string> rejectsSent;
  std::uint64_t sendSeq = 0;
  std::uint64_t receiveSeq = 0;
  Key32 senderStaticSeen{};

  std::function<void(Bytes& payload)> mutateHello;
  std::function<void(Bytes& payload)> mutateChallenge;

 private:
  std::vector<Bytes> handleReply(const Bytes& reply);
  std::vector<Bytes> handlePairedReply(const Bytes& reply);
  std::vector<Bytes> handlePinReply(const Bytes& reply);
  std::vector<Bytes> handleConfirm(const Bytes& confirm);
  std::vector<Bytes> reject(const std::string& reason);
  Bytes challenge(Bytes payload);

  Key32 staticSecret_{};
  Key32 nonce_{};  // first 16 bytes used
  Key32 senderStatic_{}, senderEphemeral_{}, receiverEphemeral_{}, ya_{}, yb_{};
  Key32 receiveKey_{}, sendKey_{}, macKey_{};
  Key32 expectedConfirm_{};
};

// Secure-channel helpers on libsodium, written from the protocol description.
Key32 hmac(const Bytes& key, const Bytes& message);
Bytes hkdf(const Bytes& salt, const Bytes& ikm, const std::string& info, std::size_t length);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes bytes(const Key32& key);
Bytes ascii(const std::string& text);

}  // namespace secure_test
