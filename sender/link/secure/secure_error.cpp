#include "sender/link/secure/secure_error.h"

#include <utility>

namespace {

std::string textFor(KZSecureError::Code code) {
  using Code = KZSecureError::Code;
  switch (code) {
    case Code::unsupportedVersion: return "Unsupported security protocol version ";
    case Code::pairingRequired: return "Pairing required: enter the 6-digit PIN shown on the Receiver";
    case Code::sequenceMismatch: return "Encrypted sequence mismatch (";
    case Code::invalidPacketLength: return "Malformed security handshake packet";
    case Code::unexpectedState: return "Unexpected security handshake state";
    case Code::invalidPIN: return "Incorrect 6-digit pairing PIN";
    case Code::authenticationFailed: return "Peer authentication failed";
    case Code::decryptFailed: return "Encrypted frame authentication failed";
    case Code::notEstablished: return "Encrypted transport is not established";
  }
  return {};
}

}  // namespace

KZSecureError::KZSecureError(Code code) : code_(code), description_(textFor(code)) {}

KZSecureError KZSecureError::unsupportedVersion(std::uint8_t version) {
  KZSecureError e(Code::unsupportedVersion);
  e.version_ = version;
  e.description_ += std::to_string(version);
  return e;
}

KZSecureError KZSecureError::pairingRequired(std::string receiverPublicKeyHex) {
  KZSecureError e(Code::pairingRequired);
  e.receiverPublicKeyHex_ = std::move(receiverPublicKeyHex);
  return e;
}

KZSecureError KZSecureError::sequenceMismatch(std::uint64_t got, std::uint64_t expected) {
  KZSecureError e(Code::sequenceMismatch);
  e.got_ = got;
  e.expected_ = expected;
  e.description_ += std::to_string(got) + " != " + std::to_string(expected) + ")";
  return e;
}

KZSecureError KZSecureError::invalidPacketLength() { return KZSecureError(Code::invalidPacketLength); }
KZSecureError KZSecureError::unexpectedState() { return KZSecureError(Code::unexpectedState); }
KZSecureError KZSecureError::invalidPIN() { return KZSecureError(Code::invalidPIN); }
KZSecureError KZSecureError::authenticationFailed() { return KZSecureError(Code::authenticationFailed); }
KZSecureError KZSecureError::decryptFailed() { return KZSecureError(Code::decryptFailed); }
KZSecureError KZSecureError::notEstablished() { return KZSecureError(Code::notEstablished); }

bool operator==(const KZSecureError& a, const KZSecureError& b) {
  return a.code_ == b.code_ && a.version_ == b.version_ && a.receiverPublicKeyHex_ == b.receiverPublicKeyHex_ &&
         a.got_ == b.got_ && a.expected_ == b.expected_;
}
