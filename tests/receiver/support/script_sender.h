#pragma once
// A sender written from the wire description, for driving the receiver in tests: it answers the secure
// hello in either mode, checks the challenge, confirms a pairing and seals and opens envelopes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<std::uint8_t>;

// One frame: type and payload.
struct Frame {
  std::uint8_t type = 0;
  Bytes payload;
};

// length (BE, 1 + payload) || type || payload
Bytes make_frame(std::uint8_t type, const Bytes& payload);
Bytes make_frame(std::uint8_t type, const std::string& payload);

class ScriptSender {
 public:
  ScriptSender();  // a fresh static key

  const std::uint8_t* public_key() const { return pk_; }
  void set_static_key(const std::uint8_t private_key[32]);

  // The 98-byte reply payload to a 58-byte hello; mode 2 when `pin` holds six digits, else mode 1.
  Bytes reply(const Bytes& hello, const std::string& pin = "");
  // Checks the challenge; on success the channel is established and, in mode 2, `confirm` receives the
  // 34-byte confirmation payload.
  bool challenge(const Bytes& challenge, Bytes* confirm);

  // A whole framed envelope (type 0x05) carrying `inner_type` and `payload`.
  Bytes seal(std::uint8_t inner_type, const Bytes& payload);
  Bytes seal(std::uint8_t inner_type, const std::string& payload);
  // Opens an envelope payload (after the type byte).
  bool open(const Bytes& envelope_payload, std::uint8_t* inner_type, Bytes* inner);

  std::uint64_t tx_seq() const { return tx_seq_; }
  // How many of the receiver's sealed frames were opened so far.
  std::uint64_t rx_seq() const { return rx_seq_; }

 private:
  std::uint8_t sk_[32], pk_[32];
  std::uint8_t esk_[32], epk_[32];
  std::uint8_t pin_scalar_[32], ya_[32];
  std::uint8_t receiver_pk_[32], salt_[16];
  std::uint8_t dhss_[32], dhes_[32];
  std::uint8_t send_key_[32], recv_key_[32], mac_key_[32];
  int mode_ = 0;
  std::uint64_t tx_seq_ = 0, rx_seq_ = 0;
};

}  // namespace qvtest
