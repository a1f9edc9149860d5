#include "secure_pair.h"

#include <gtest/gtest.h>

namespace interop {

Bytes CapturingTransport::next() {
  std::optional<Bytes> frame = next_within(std::chrono::seconds(5));
  if (!frame) ADD_FAILURE() << "the sender wrote no frame within 5 s";
  return frame.value_or(Bytes());
}

std::optional<Bytes> CapturingTransport::next_within(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return !frames_.empty(); })) return std::nullopt;
  Bytes frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

void CapturingTransport::record(KXBytes frame, Completion done) {
  {
    std::lock_guard lock(mutex_);
    frames_.emplace_back(frame.begin(), frame.end());
    changed_.notify_all();
  }
  done(std::nullopt);
}

Bytes payload_of(const KXBytes& frame) { return Bytes(frame.begin() + 5, frame.end()); }

int hello_and_reply(KZSecureSession& sender, kx_sec_session& receiver, const kx_sec_store& store,
                    std::optional<std::string_view> pin, Bytes* challenge) {
  Bytes hello(KX_SEC_HELLO_BYTES);
  if (kx_sec_handshake_hello(&receiver, &store, "", hello.data()) != 0) return -1;
  const KXBytes reply = sender.handleHello(hello, pin);
  if (reply.size() < 5 || reply[4] != 0x02) return -1;
  const Bytes reply_payload = payload_of(reply);
  std::uint8_t out[KX_SEC_CHALLENGE_PIN_BYTES];
  std::size_t out_len = 0;
  const char* reason = nullptr;
  const int rc = kx_sec_handshake_reply(&receiver, &store, reply_payload.data(), reply_payload.size(), 1000, out,
                                    sizeof out, &out_len, &reason);
  challenge->assign(out, out + (rc > 0 ? out_len : 0));
  return rc;
}

bool pair_by_pin(KZSecureSession& sender, kx_sec_session& receiver, kx_sec_store& store) {
  Bytes challenge;
  if (hello_and_reply(sender, receiver, store, std::string_view(receiver.pin), &challenge) != KX_SEC_PIN_CHALLENGE) {
    return false;
  }
  const std::optional<KXBytes> confirmation = sender.handleChallenge(challenge);
  if (!confirmation) return false;
  const Bytes confirm_payload = payload_of(*confirmation);
  bool saved = false;
  const char* reason = nullptr;
  return kx_sec_handshake_confirm(&receiver, &store, confirm_payload.data(), confirm_payload.size(), 1000, &saved,
                               &reason) == KX_SEC_PAIRED_DONE &&
         sender.state() == KZSecureSession::State::established;
}

}  // namespace interop
