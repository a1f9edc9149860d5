// The envelope half of KZSecureSession: sealing, opening and the send sequence.
#include <openssl/crypto.h>

#include <array>
#include <cstring>

#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_aead.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_session.h"

namespace {

constexpr std::size_t sequenceBytes = 8;

void writeLE64(std::uint8_t* out, std::uint64_t value) {
  for (std::size_t i = 0; i < sequenceBytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Four zero bytes, then the sequence number little-endian.
std::array<std::uint8_t, KZSecureAead::nonceBytes> nonceFor(std::uint64_t seq) {
  std::array<std::uint8_t, KZSecureAead::nonceBytes> nonce{};
  writeLE64(nonce.data() + 4, seq);
  return nonce;
}

// The envelope's type byte, then the sequence number little-endian.
std::array<std::uint8_t, 1 + sequenceBytes> additionalDataFor(std::uint64_t seq) {
  std::array<std::uint8_t, 1 + sequenceBytes> aad{};
  aad[0] = rawValue(KXMonitorPacketType::secureEnvelope);
  writeLE64(aad.data() + 1, seq);
  return aad;
}

}  // namespace

KXBytes KZSecureSession::sealPlaintext(std::span<const std::uint8_t> plaintext, const KZSecureBytes32& key,
                                       std::uint64_t seq) {
  const auto nonce = nonceFor(seq);
  const auto aad = additionalDataFor(seq);
  auto frame = KXMonitorProtocol::makeFramedPacket(
      KXMonitorPacketType::secureEnvelope, static_cast<std::int64_t>(plaintext.size() + envelopeOverheadBytes),
      [&](std::span<std::uint8_t> payload) {
        writeLE64(payload.data(), seq);
        KZSecureAead::seal(key, nonce, aad, plaintext, payload.data() + sequenceBytes,
                           payload.subspan(sequenceBytes + plaintext.size()).first<KZSecureAead::tagBytes>());
        return true;
      });
  if (!frame) throw KZSecureError::invalidPacketLength();
  return std::move(*frame);
}

KZSecureSession::TxReservation::~TxReservation() { OPENSSL_cleanse(key.data(), key.size()); }

std::optional<KZSecureSession::TxReservation> KZSecureSession::reserveTxSequence(
    std::uint64_t generation, const std::shared_ptr<KZSecureTransport>& over, bool& stale) {
  std::lock_guard tx(txLock_);
  stale = generation != txGeneration_ || !isBoundLocked(over);
  if (stale) return std::nullopt;
  return nextReservationLocked();
}

std::optional<KZSecureSession::TxReservation> KZSecureSession::nextReservationLocked() {
  if (state_ != State::established || !sendKey_ || txSeq_ > lastUsableSequence) return std::nullopt;
  return TxReservation{*sendKey_, txSeq_++};
}

std::shared_ptr<KZSecureSession::PendingTeardown> KZSecureSession::registerTeardown(
    const std::shared_ptr<KZSecureTransport>& over) {
  std::lock_guard tx(txLock_);
  auto teardown = std::make_shared<PendingTeardown>();
  teardown->generation = txGeneration_;
  // A teardown for any other connection than the bound one is never registered, so it seals nothing.
  if (isBoundLocked(over)) pendingTeardown_ = teardown;
  return teardown;
}

std::optional<KZSecureSession::TxReservation> KZSecureSession::takeTeardownReservation(PendingTeardown& teardown) {
  std::lock_guard tx(txLock_);
  std::lock_guard rx(rxLock_);
  if (teardown.generation == txGeneration_ && pendingTeardown_.get() == &teardown) resetLocked();
  std::optional<TxReservation> reservation = teardown.reservation;
  teardown.reservation.reset();
  return reservation;
}

KZSecureOpenedPacket KZSecureSession::decryptPayload(KXBytes payload) {
  std::lock_guard rx(rxLock_);
  // The receive key exists exactly while the channel is established.
  if (!recvKey_ || rxSeq_ > lastUsableSequence) throw KZSecureError::notEstablished();
  if (payload.size() < minimumEnvelopeBytes) throw KZSecureError::invalidPacketLength();
  const std::uint64_t seq = KZSecureCrypto::readLE64(payload, 0);
  if (seq != rxSeq_) throw KZSecureError::sequenceMismatch(seq, rxSeq_);

  const std::size_t plaintextBytes = payload.size() - envelopeOverheadBytes;
  std::uint8_t* plaintext = payload.data() + sequenceBytes;
  const std::span<const std::uint8_t> ciphertext(plaintext, plaintextBytes);
  const std::span<const std::uint8_t, KZSecureAead::tagBytes> tag(plaintext + plaintextBytes,
                                                                  KZSecureAead::tagBytes);
  if (!KZSecureAead::open(*recvKey_, nonceFor(seq), additionalDataFor(seq), ciphertext, tag, plaintext)) {
    throw KZSecureError::decryptFailed();
  }
  ++rxSeq_;

  KZSecureOpenedPacket opened{packetTypeFromRawValue(plaintext[0]), std::move(payload)};
  std::memmove(opened.payload.data(), plaintext + 1, plaintextBytes - 1);
  opened.payload.resize(plaintextBytes - 1);
  return opened;
}
