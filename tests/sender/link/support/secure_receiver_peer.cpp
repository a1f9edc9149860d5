#include "tests/sender/link/support/secure_receiver_peer.h"

#include <cstring>
#include <stdexcept>

#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"

namespace secure_test {

namespace {

constexpr std::uint8_t kHello = 0x01, kReply = 0x02, kChallenge = 0x03, kReject = 0x04, kEnvelope = 0x05,
                       kConfirm = 0x06;
constexpr std::size_t kHeaderBytes = 5;

Key32 key32(const std::uint8_t* from) {
  Key32 key{};
  std::memcpy(key.data(), from, key.size());
  return key;
}

}  // namespace

Bytes frame(std::uint8_t type, const Bytes& payload) {
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size() + 1);
  Bytes out = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
               static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), type};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<Frame> takeFrames(Bytes& stream) {
  std::vector<Frame> frames;
  std::size_t at = 0;
  while (stream.size() - at >= kHeaderBytes) {
    const std::uint32_t length = std::uint32_t(stream[at]) << 24 | std::uint32_t(stream[at + 1]) << 16 |
                                 std::uint32_t(stream[at + 2]) << 8 | stream[at + 3];
    if (stream.size() - at < 4 + std::size_t(length)) break;
    frames.push_back({stream[at + 4], Bytes(stream.begin() + at + kHeaderBytes, stream.begin() + at + 4 + length)});
    at += 4 + length;
  }
  stream.erase(stream.begin(), stream.begin() + at);
  return frames;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes bytes(const Key32& key) { return Bytes(key.begin(), key.end()); }
Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

ReceiverPeer::ReceiverPeer() {
  if (kx_sec_store_open(&store_, folder_->path().c_str()) != 0) throw std::runtime_error("receiver identity store");
  kx_sec_session_init(&session_);
  setPin(pin_);
  staticPublic = key32(store_.public_key);
}

ReceiverPeer::~ReceiverPeer() { kx_sec_store_close(&store_); }

Bytes ReceiverPeer::hello() {
  Bytes payload(KX_SEC_HELLO_BYTES);
  if (kx_sec_handshake_hello(&session_, &store_, "", payload.data()) != 0) throw std::logic_error("hello");
  if (mutateHello) mutateHello(payload);
  return frame(kHello, payload);
}

std::vector<Bytes> ReceiverPeer::handle(const Frame& in) {
  switch (in.type) {
    case kReply: return handleReply(in.payload);
    case kConfirm: return handleConfirm(in.payload);
    case kEnvelope:
      if (state() != State::established) return reject(KX_SEC_REASON_ENCRYPTION_REQUIRED);
      if (auto inner = open(in.payload)) received.push_back(*inner);
      else throw std::runtime_error("envelope from the sender did not open");
      return {};
    default:
      return reject(state() == State::established ? KX_SEC_REASON_AUTH_FAILED : KX_SEC_REASON_ENCRYPTION_REQUIRED);
  }
}

void ReceiverPeer::reset() { kx_sec_session_reset(&session_); }

std::vector<Bytes> ReceiverPeer::reject(const std::string& reason) {
  rejectsSent.push_back(reason);
  reset();
  return {frame(kReject, ascii("{\"reason\":\"" + reason + "\"}"))};
}

std::vector<Bytes> ReceiverPeer::handleReply(const Bytes& reply) {
  setPin(pin_);
  Bytes challenge(KX_SEC_CHALLENGE_PIN_BYTES);
  std::size_t length = 0;
  const char* reason = nullptr;
  const int rc = kx_sec_handshake_reply(&session_, &store_, reply.data(), reply.size(), kx_sec_session_now_ms(),
                                        challenge.data(), challenge.size(), &length, &reason);
  if (rc != KX_SEC_PAIRED_DONE && rc != KX_SEC_PIN_CHALLENGE) return reject(reason);
  challenge.resize(length);
  if (mutateChallenge) mutateChallenge(challenge);
  return {frame(kChallenge, challenge)};
}

std::vector<Bytes> ReceiverPeer::handleConfirm(const Bytes& confirm) {
  bool trustSaved = false;
  const char* reason = nullptr;
  const int rc = kx_sec_handshake_confirm(&session_, &store_, confirm.data(), confirm.size(), kx_sec_session_now_ms(),
                                          &trustSaved, &reason);
  if (rc != KX_SEC_PAIRED_DONE) return reject(reason);
  if (!trustSaved) throw std::runtime_error("the receiver's trust file could not be written");
  return {};
}

Bytes ReceiverPeer::seal(std::uint8_t innerType, const Bytes& payload) {
  Bytes out(payload.size() + KX_SEC_ENVELOPE_OVERHEAD);
  std::size_t length = 0;
  if (kx_sec_envelope_seal(&session_, innerType, payload.data(), payload.size(), out.data(), out.size(), &length) != 0)
    throw std::logic_error("seal before the channel is established");
  out.resize(length);
  return out;
}

std::optional<Frame> ReceiverPeer::open(const Bytes& payload) {
  Bytes inner(payload.size());
  std::uint8_t type = 0;
  std::size_t length = 0;
  if (kx_sec_envelope_open(&session_, payload.data(), payload.size(), &type, inner.data(), inner.size(), &length) != 0)
    return std::nullopt;
  inner.resize(length);
  return Frame{type, std::move(inner)};
}

ReceiverPeer::State ReceiverPeer::state() const {
  switch (session_.state) {
    case KX_SEC_HELLO_SENT: return State::helloSent;
    case KX_SEC_AWAIT_CONFIRM: return State::awaitingConfirm;
    case KX_SEC_ESTABLISHED: return State::established;
    default: return State::idle;
  }
}

void ReceiverPeer::setPin(const std::string& pin) {
  if (kx_sec_session_set_pairing_pin(&session_, pin.c_str()) != 0) throw std::invalid_argument("PIN: " + pin);
  pin_ = pin;
}

void ReceiverPeer::lockOut() { kx_sec_session_lock_out(&session_, kx_sec_session_now_ms()); }

void ReceiverPeer::trustSender(const Key32& senderStatic) {
  if (kx_sec_store_trust_peer(&store_, senderStatic.data()) != 0)
    throw std::runtime_error("the receiver's trust file could not be written");
}

bool ReceiverPeer::trusts(const Key32& senderStatic) const {
  return kx_sec_store_is_trusted(&store_, senderStatic.data()) != 0;
}

}  // namespace secure_test
