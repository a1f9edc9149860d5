#pragma once
// The sender's own secure library (identity store, handshake, envelopes) as the receiver's peer in tests,
// payload in and payload out. Faults the real sender never makes (a tampered, cut or replayed envelope, a
// low-order or borrowed key, a wrong mode byte) are made by changing the bytes it produced; nothing here
// computes a handshake of its own.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frames.h"
#include "tests/support/temp_folder.h"

class KZSecureIdentityStore;
class KZSecureSession;

namespace qvtest {

class RecordingTransport;

class SenderPeer {
 public:
  SenderPeer();  // a fresh identity in a folder of its own
  ~SenderPeer();
  SenderPeer(const SenderPeer&) = delete;
  SenderPeer& operator=(const SenderPeer&) = delete;

  const std::uint8_t* public_key() const { return public_key_.data(); }

  // The reply payload (98 bytes) to a hello payload, on a new connection. Six digits in `pin` choose PIN
  // pairing; without them the sender answers as one that paired with this receiver before (it trusts the
  // key in the hello), so whether the receiver trusts it back decides.
  Bytes reply(const Bytes& hello, const std::string& pin = "");
  // Checks the challenge payload; true when the channel is established. After PIN pairing `confirm`
  // receives the confirmation payload (34 bytes). False for a challenge the sender refuses (a MAC that
  // proves another PIN or key, a bad length).
  bool challenge(const Bytes& challenge, Bytes* confirm);

  // A whole framed envelope (type 0x05) carrying `inner_type` and `payload`, with the next sequence number.
  Bytes seal(std::uint8_t inner_type, const Bytes& payload);
  Bytes seal(std::uint8_t inner_type, const std::string& payload);
  // Opens an envelope payload (after the type byte); false when it does not open (sequence, tag, or an
  // inner type the sender does not know).
  bool open(const Bytes& envelope_payload, std::uint8_t* inner_type, Bytes* inner);

  // How many of the receiver's sealed frames were opened so far.
  std::uint64_t rx_seq() const { return opened_; }

 private:
  TempFolder folder_{"qv-sender-peer"};
  std::unique_ptr<KZSecureIdentityStore> store_;
  std::unique_ptr<KZSecureSession> secure_;
  std::shared_ptr<RecordingTransport> transport_;
  std::array<std::uint8_t, 32> public_key_{};
  std::uint64_t opened_ = 0;
};

}  // namespace qvtest
