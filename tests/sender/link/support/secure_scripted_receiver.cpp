#include "secure_scripted_receiver.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace secure_test {

namespace {

// The design page's labels, written out here rather than taken from the sender's header.
const std::string generatorLabel = "QV-PIN-GEN-v1.0";
const std::string preAuthKeyInfo = "QV-preauth-v1";
const std::string sessionKeyInfo = "QV-session-key";
const std::string pairingKeyInfo = "QV-pairing-key";
const std::string senderAuthMacLabel = "QV-snd-auth";
const std::string sessionReceiverMacLabel = "QV-rcv-sess";
const std::string pairingReceiverMacLabel = "QV-rcv-pair";
const std::string pairingConfirmMacLabel = "QV-snd-conf";

constexpr std::uint8_t kHello = 0x01, kReply = 0x02, kChallenge = 0x03, kReject = 0x04, kEnvelope = 0x05,
                       kConfirm = 0x06;

const unsigned char lowOrder[7][32] = {
    {0},
    {1},
    {0xe0, 0xeb, 0x7a, 0x7c, 0x3b, 0x41, 0xb8, 0xae, 0x16, 0x56, 0xe3, 0xfa, 0xf1, 0x9f, 0xc4, 0x6a,
     0xda, 0x09, 0x8d, 0xeb, 0x9c, 0x32, 0xb1, 0xfd, 0x86, 0x62, 0x05, 0x16, 0x5f, 0x49, 0xb8, 0x00},
    {0x5f, 0x9c, 0x95, 0xbc, 0xa3, 0x50, 0x8c, 0x24, 0xb1, 0xd0, 0xb1, 0x55, 0x9c, 0x83, 0xef, 0x5b,
     0x04, 0x44, 0x5c, 0xc4, 0x58, 0x1c, 0x8e, 0x86, 0xd8, 0x22, 0x4e, 0xdd, 0xd0, 0x9f, 0x11, 0x57},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};

bool isLowOrder(const Key32& key) {
  Key32 cleared = key;
  cleared[31] &= 0x7f;
  for (const auto& point : lowOrder) {
    if (sodium_memcmp(cleared.data(), point, 32) == 0) return true;
  }
  return false;
}

Key32 key32(const Bytes& from, std::size_t offset) {
  Key32 key{};
  std::memcpy(key.data(), from.data() + offset, 32);
  return key;
}

bool x25519(Key32& out, const Key32& scalar, const Key32& point) {
  return crypto_scalarmult(out.data(), scalar.data(), point.data()) == 0;
}

Key32 keyPair(Key32& secret) {
  randombytes_buf(secret.data(), secret.size());
  Key32 pub{};
  crypto_scalarmult_base(pub.data(), secret.data());
  return pub;
}

void le64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct NonceAad {
  std::uint8_t nonce[12] = {};
  std::uint8_t aad[9] = {kEnvelope};
  explicit NonceAad(std::uint64_t seq) {
    le64(nonce + 4, seq);
    le64(aad + 1, seq);
  }
};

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
  while (stream.size() - at >= 5) {
    const std::uint32_t length = std::uint32_t(stream[at]) << 24 | std::uint32_t(stream[at + 1]) << 16 |
                                 std::uint32_t(stream[at + 2]) << 8 | stream[at + 3];
    if (stream.size() - at < 4 + std::size_t(length)) break;
    frames.push_back({stream[at + 4], Bytes(stream.begin() + at + 5, stream.begin() + at + 4 + length)});
    at += 4 + length;
  }
  stream.erase(stream.begin(), stream.begin() + at);
  return frames;
}

Key32 hmac(const Bytes& key, const Bytes& message) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  Key32 out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  return out;
}

Bytes hkdf(const Bytes& salt, const Bytes& ikm, const std::string& info, std::size_t length) {
  const Key32 prk = hmac(salt, ikm);
  Bytes out;
  Bytes previous;
  for (std::uint8_t counter = 1; out.size() < length; ++counter) {
    Bytes block = previous;
    block.insert(block.end(), info.begin(), info.end());
    block.push_back(counter);
    const Key32 t = hmac(bytes(prk), block);
    previous = bytes(t);
    out.insert(out.end(), t.begin(), t.end());
  }
  out.resize(length);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes bytes(const Key32& key) { return Bytes(key.begin(), key.end()); }
Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

ScriptedReceiver::ScriptedReceiver() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  staticPublic = keyPair(staticSecret_);
}

Bytes ScriptedReceiver::hello() {
  state = State::helloSent;
  sendSeq = 0;
  receiveSeq = 0;
  randombytes_buf(nonce_.data(), 16);
  Key32 idHash{};
  crypto_hash_sha256(idHash.data(), reinterpret_cast<const unsigned char*>(""), 0);
  Bytes payload = cat({{1, 1}, bytes(staticPublic), Bytes(nonce_.begin(), nonce_.begin() + 16),
                       Bytes(idHash.begin(), idHash.begin() + 8)});
  if (mutateHello) mutateHello(payload);
  return frame(kHello, payload);
}

std::vector<Bytes> ScriptedReceiver::handle(const Frame& in) {
  switch (in.type) {
    case kReply: return handleReply(in.payload);
    case kConfirm: return handleConfirm(in.payload);
    case kEnvelope:
      if (state != State::established) return reject("encryption_required");
      if (auto inner = open(in.payload)) received.push_back(*inner);
      else throw std::runtime_error("envelope from the sender did not open");
      return {};
    default: return reject(state == State::established ? "auth_failed" : "encryption_required");
  }
}

std::vector<Bytes> ScriptedReceiver::reject(const std::string& reason) {
  rejectsSent.push_back(reason);
  state = State::idle;
  return {frame(kReject, ascii("{\"reason\":\"" + reason + "\"}"))};
}

Bytes ScriptedReceiver::challenge(Bytes payload) {
  if (mutateChallenge) mutateChallenge(payload);
  return frame(kChallenge, payload);
}

std::vector<Bytes> ScriptedReceiver::handleReply(const Bytes& reply) {
  if (reply.size() != 98 || state != State::helloSent || reply[0] != 1) return reject("auth_failed");
  senderStatic_ = key32(reply, 2);
  senderStaticSeen = senderStatic_;
  if (isLowOrder(senderStatic_) || senderStatic_ == staticPublic) return reject("auth_failed");
  if (reply[1] == 1) return handlePairedReply(reply);
  if (reply[1] == 2) return handlePinReply(reply);
  return reject("auth_failed");
}

std::vector<Bytes> ScriptedReceiver::handlePairedReply(const Bytes& reply) {
  senderEphemeral_ = key32(reply, 34);
  if (isLowOrder(senderEphemeral_)) return reject("auth_failed");
  if (!trustedSenders.contains(senderStatic_)) return reject("pairing_required");
  const Bytes salt(nonce_.begin(), nonce_.begin() + 16);
  Key32 dhSS{}, dhES{}, dhSE{}, dhEE{}, er{};
  if (!x25519(dhSS, staticSecret_, senderStatic_) || !x25519(dhES, staticSecret_, senderEphemeral_)) {
    return reject("auth_failed");
  }
  const Bytes preKey = hkdf(salt, cat({bytes(dhSS), bytes(dhES)}), preAuthKeyInfo, 32);
  const Key32 macS = hmac(preKey, cat({ascii(senderAuthMacLabel), salt, bytes(senderStatic_), bytes(staticPublic),
                                       bytes(senderEphemeral_)}));
  if (sodium_memcmp(macS.data(), reply.data() + 66, 32) != 0) return reject("auth_failed");
  receiverEphemeral_ = keyPair(er);
  if (!x25519(dhSE, er, senderStatic_) || !x25519(dhEE, er, senderEphemeral_)) return reject("auth_failed");
  const Bytes keys = hkdf(salt, cat({bytes(dhSS), bytes(dhES), bytes(dhSE), bytes(dhEE)}), sessionKeyInfo, 96);
  receiveKey_ = key32(keys, 0);
  sendKey_ = key32(keys, 32);
  macKey_ = key32(keys, 64);
  const Key32 macR = hmac(bytes(macKey_), cat({ascii(sessionReceiverMacLabel), salt, bytes(senderStatic_),
                                               bytes(staticPublic), bytes(senderEphemeral_),
                                               bytes(receiverEphemeral_)}));
  state = State::established;
  sendSeq = 0;
  receiveSeq = 0;
  return {challenge(cat({{1, 1}, bytes(receiverEphemeral_), bytes(macR)}))};
}

std::vector<Bytes> ScriptedReceiver::handlePinReply(const Bytes& reply) {
  ya_ = key32(reply, 34);
  senderEphemeral_ = key32(reply, 66);
  if (isLowOrder(ya_) || isLowOrder(senderEphemeral_)) return reject("auth_failed");
  if (lockedOut) return reject("rate_limited");
  const Bytes salt(nonce_.begin(), nonce_.begin() + 16);
  Key32 g{};
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(generatorLabel.data()), 15);
  crypto_hash_sha256_update(&sha, salt.data(), 16);
  crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(pin.data()), 6);
  crypto_hash_sha256_final(&sha, g.data());
  g[31] &= 0x7f;
  Key32 yb{}, k{}, er{}, dhSS{}, dhEE{};
  randombytes_buf(yb.data(), 32);
  if (!x25519(yb_, yb, g) || !x25519(k, yb, ya_)) return reject("auth_failed");
  receiverEphemeral_ = keyPair(er);
  if (!x25519(dhSS, staticSecret_, senderStatic_) || !x25519(dhEE, er, senderEphemeral_)) {
    return reject("auth_failed");
  }
  const Bytes keys = hkdf(salt, cat({bytes(k), bytes(dhSS), bytes(dhEE)}), pairingKeyInfo, 96);
  receiveKey_ = key32(keys, 0);
  sendKey_ = key32(keys, 32);
  macKey_ = key32(keys, 64);
  const Bytes transcript = cat({salt, bytes(senderStatic_), bytes(staticPublic), bytes(ya_), bytes(yb_),
                                bytes(senderEphemeral_), bytes(receiverEphemeral_)});
  const Key32 macR = hmac(bytes(macKey_), cat({ascii(pairingReceiverMacLabel), transcript}));
  expectedConfirm_ = hmac(bytes(macKey_), cat({ascii(pairingConfirmMacLabel), transcript}));
  state = State::awaitingConfirm;
  return {challenge(cat({{1, 2}, bytes(yb_), bytes(receiverEphemeral_), bytes(macR)}))};
}

std::vector<Bytes> ScriptedReceiver::handleConfirm(const Bytes& confirm) {
  if (confirm.size() != 34 || state != State::awaitingConfirm || confirm[0] != 1 || confirm[1] != 2 ||
      sodium_memcmp(confirm.data() + 2, expectedConfirm_.data(), 32) != 0) {
    return reject("invalid_pin");
  }
  trustedSenders.insert(senderStatic_);
  state = State::established;
  sendSeq = 0;
  receiveSeq = 0;
  return {};
}

Bytes ScriptedReceiver::seal(std::uint8_t innerType, const Bytes& payload) {
  const Bytes plaintext = cat({{innerType}, payload});
  Bytes body(8 + plaintext.size() + 16);
  le64(body.data(), sendSeq);
  NonceAad n(sendSeq);
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(body.data() + 8, body.data() + 8 + plaintext.size(), nullptr,
                                                     plaintext.data(), plaintext.size(), n.aad, sizeof n.aad,
                                                     nullptr, n.nonce, sendKey_.data());
  ++sendSeq;
  return frame(kEnvelope, body);
}

std::optional<Frame> ScriptedReceiver::open(const Bytes& payload) {
  if (payload.size() < 25) return std::nullopt;
  std::uint64_t seq = 0;
  for (int i = 7; i >= 0; --i) seq = seq << 8 | payload[i];
  if (seq != receiveSeq) return std::nullopt;
  const std::size_t n = payload.size() - 24;
  Bytes plaintext(n);
  NonceAad nonceAad(seq);
  if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(plaintext.data(), nullptr, payload.data() + 8, n,
                                                         payload.data() + 8 + n, nonceAad.aad, sizeof nonceAad.aad,
                                                         nonceAad.nonce, receiveKey_.data()) != 0) {
    return std::nullopt;
  }
  ++receiveSeq;
  return Frame{plaintext[0], Bytes(plaintext.begin() + 1, plaintext.end())};
}

}  // namespace secure_test
