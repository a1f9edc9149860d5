// The handshake half of KZSecureSession: the reply to the receiver's hello and the check of its challenge.
#include <openssl/crypto.h>

#include <initializer_list>
#include <string>

#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_handshake_format.h"
#include "sender/link/secure/secure_labels.h"
#include "sender/link/secure/secure_session.h"

namespace {

namespace format = KZSecureHandshakeFormat;
using Bytes = std::vector<std::uint8_t>;
using KZSecureCrypto::bytesOf;
using View = std::span<const std::uint8_t>;

// Secret bytes that are wiped when they go out of scope, on every way out.
struct SecretBytes {
  Bytes bytes;
  ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  View view() const { return bytes; }
  View slice(std::size_t offset, std::size_t count) const { return view().subspan(offset, count); }
};

struct SecretKey32 {
  KZSecureBytes32 bytes;
  ~SecretKey32() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

Bytes joined(std::initializer_list<View> parts) {
  std::size_t total = 0;
  for (View part : parts) total += part.size();
  Bytes out;
  out.reserve(total);
  for (View part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes header(std::uint8_t mode) { return {format::protocolVersion, mode}; }

View field(View packet, std::size_t offset) { return packet.subspan(offset, format::keyBytes); }

// The ASCII digits of a typed PIN, in order; spaces, dashes and anything else are dropped.
std::string pinDigits(std::optional<std::string_view> pin) {
  std::string digits;
  if (!pin) return digits;
  for (char c : *pin) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

KZSecureBytes32 to32(View bytes) {
  KZSecureBytes32 out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

}  // namespace

KXBytes KZSecureSession::handleHello(std::span<const std::uint8_t> hello, std::optional<std::string_view> pairingPIN) {
  if (hello.size() != format::helloBytes) throw KZSecureError::invalidPacketLength();
  if (hello[0] != format::protocolVersion) throw KZSecureError::unsupportedVersion(hello[0]);
  const View sr = field(hello, format::helloKeyOffset);
  const View salt = hello.subspan(format::helloSaltOffset, format::saltBytes);

  const KZX25519PrivateKey staticKey = store_.staticPrivateKey();
  const KZSecureBytes32& ss = staticKey.publicKey();
  if (KZSecureCrypto::isLowOrderX25519Point(sr) || KZSecureCrypto::constantTimeEqual(sr, ss)) {
    throw KZSecureError::authenticationFailed();
  }
  KZX25519PrivateKey ephemeral = KZX25519PrivateKey::generate();
  const KZSecureBytes32 es = ephemeral.publicKey();
  const std::string digits = pinDigits(pairingPIN);

  std::lock_guard tx(txLock_);
  // A connection carries one hello; a later one changes nothing.
  if (state_ != State::idle) throw KZSecureError::unexpectedState();
  salt_.assign(salt.begin(), salt.end());
  receiverStaticPK_.assign(sr.begin(), sr.end());
  senderEphemeralKey_ = std::move(ephemeral);

  // Six digits always choose PIN pairing, even for a receiver that is already trusted.
  if (digits.size() == format::pinDigits) return helloReplyForPinLocked(ss, es, digits);
  return helloReplyPairedLocked(staticKey, ss, es);
}

KXBytes KZSecureSession::helloReplyForPinLocked(const KZSecureBytes32& ss, const KZSecureBytes32& es,
                                                std::string_view digits) {
  const KZSecureBytes32 generator = KZSecureCrypto::cpaceGenerator(salt_, digits);
  KZX25519PrivateKey pinScalar = KZX25519PrivateKey::generate();
  const KZSecureBytes32 ya = KZSecureCrypto::x25519(pinScalar, generator);
  cpaceScalarKey_ = std::move(pinScalar);
  localYa_.assign(ya.begin(), ya.end());
  state_ = State::awaitPairChallenge;
  return KXMonitorProtocol::makePacket(KXMonitorPacketType::secureHelloReply,
                                       joined({header(format::pinPairingMode), ss, ya, es}));
}

KXBytes KZSecureSession::helloReplyPairedLocked(const KZX25519PrivateKey& staticKey, const KZSecureBytes32& ss,
                                                const KZSecureBytes32& es) {
  if (!store_.isTrusted(receiverStaticPK_)) {
    throw KZSecureError::pairingRequired(KZSecureCrypto::hexEncode(receiverStaticPK_));
  }
  const SecretKey32 dhSS{KZSecureCrypto::x25519(staticKey, receiverStaticPK_)};
  const SecretKey32 dhES{KZSecureCrypto::x25519(*senderEphemeralKey_, receiverStaticPK_)};
  dhSS_.assign(dhSS.bytes.begin(), dhSS.bytes.end());
  dhES_.assign(dhES.bytes.begin(), dhES.bytes.end());
  const SecretBytes ikm{joined({dhSS.bytes, dhES.bytes})};
  const SecretBytes preAuthKey{
      KZSecureCrypto::hkdfSHA256(ikm.view(), salt_, KZSecureLabels::preAuthKeyInfo, format::keyBytes)};
  const KZSecureBytes32 macS = KZSecureCrypto::hmacSHA256(
      preAuthKey.view(), joined({bytesOf(KZSecureLabels::senderAuthMacLabel), salt_, ss, receiverStaticPK_, es}));
  state_ = State::awaitPairedChallenge;
  return KXMonitorProtocol::makePacket(KXMonitorPacketType::secureHelloReply,
                                       joined({header(format::pairedMode), ss, es, macS}));
}

std::optional<KXBytes> KZSecureSession::handleChallenge(std::span<const std::uint8_t> challenge) {
  if (challenge.size() < 2) throw KZSecureError::invalidPacketLength();
  if (challenge[0] != format::protocolVersion) throw KZSecureError::unsupportedVersion(challenge[0]);
  const std::uint8_t mode = challenge[1];
  const KZX25519PrivateKey staticKey = store_.staticPrivateKey();
  const KZSecureBytes32& ss = staticKey.publicKey();

  std::lock_guard tx(txLock_);
  std::lock_guard rx(rxLock_);
  if (!senderEphemeralKey_) throw KZSecureError::unexpectedState();
  if (mode == format::pinPairingMode && state_ == State::awaitPairChallenge &&
      challenge.size() == format::pairingChallengeBytes && cpaceScalarKey_) {
    return finishPairingLocked(challenge, staticKey, ss);
  }
  if (mode == format::pairedMode && state_ == State::awaitPairedChallenge &&
      challenge.size() == format::pairedChallengeBytes) {
    finishPairedLocked(challenge, staticKey, ss);
    return std::nullopt;
  }
  throw KZSecureError::invalidPacketLength();
}

std::optional<KXBytes> KZSecureSession::finishPairingLocked(std::span<const std::uint8_t> challenge,
                                                           const KZX25519PrivateKey& staticKey,
                                                           const KZSecureBytes32& ss) {
  const View yb = field(challenge, 2);
  const View er = field(challenge, 34);
  const View macR = field(challenge, 66);
  const SecretKey32 k{KZSecureCrypto::x25519(*cpaceScalarKey_, yb)};
  const SecretKey32 dhSS{KZSecureCrypto::x25519(staticKey, receiverStaticPK_)};
  const SecretKey32 dhEE{KZSecureCrypto::x25519(*senderEphemeralKey_, er)};
  const SecretBytes ikm{joined({k.bytes, dhSS.bytes, dhEE.bytes})};
  const SecretBytes keys{KZSecureCrypto::hkdfSHA256(ikm.view(), salt_, KZSecureLabels::pairingKeyInfo,
                                                    format::trafficKeyMaterialBytes)};
  const View macKey = keys.slice(64, format::keyBytes);
  const Bytes transcript = joined({salt_, ss, receiverStaticPK_, localYa_, yb, senderEphemeralKey_->publicKey(), er});
  const KZSecureBytes32 expectedMacR = KZSecureCrypto::hmacSHA256(
      macKey, joined({bytesOf(KZSecureLabels::pairingReceiverMacLabel), transcript}));
  if (!KZSecureCrypto::constantTimeEqual(expectedMacR, macR)) throw KZSecureError::invalidPIN();
  const KZSecureBytes32 macC =
      KZSecureCrypto::hmacSHA256(macKey, joined({bytesOf(KZSecureLabels::pairingConfirmMacLabel), transcript}));
  store_.trust(receiverStaticPK_);
  establishLocked(keys.view());
  return KXMonitorProtocol::makePacket(KXMonitorPacketType::securePairingConfirm,
                                       joined({header(format::pinPairingMode), macC}));
}

void KZSecureSession::finishPairedLocked(std::span<const std::uint8_t> challenge,
                                         const KZX25519PrivateKey& staticKey, const KZSecureBytes32& ss) {
  const View er = field(challenge, 2);
  const View macR = field(challenge, 34);
  const SecretKey32 dhSE{KZSecureCrypto::x25519(staticKey, er)};
  const SecretKey32 dhEE{KZSecureCrypto::x25519(*senderEphemeralKey_, er)};
  const SecretBytes ikm{joined({dhSS_, dhES_, dhSE.bytes, dhEE.bytes})};
  const SecretBytes keys{KZSecureCrypto::hkdfSHA256(ikm.view(), salt_, KZSecureLabels::sessionKeyInfo,
                                                    format::trafficKeyMaterialBytes)};
  const KZSecureBytes32 expectedMacR = KZSecureCrypto::hmacSHA256(
      keys.slice(64, format::keyBytes), joined({bytesOf(KZSecureLabels::sessionReceiverMacLabel), salt_, ss,
                                                receiverStaticPK_, senderEphemeralKey_->publicKey(), er}));
  if (!KZSecureCrypto::constantTimeEqual(expectedMacR, macR)) throw KZSecureError::authenticationFailed();
  establishLocked(keys.view());
}

void KZSecureSession::establishLocked(std::span<const std::uint8_t> keyMaterial) {
  sendKey_ = to32(keyMaterial.subspan(0, format::keyBytes));
  recvKey_ = to32(keyMaterial.subspan(format::keyBytes, format::keyBytes));
  txSeq_ = 0;
  rxSeq_ = 0;
  state_ = State::established;
}
