#pragma once
// The errors of the secure channel. Each carries the text the session shows as the reason of a failed
// connection; `what()` returns that text.

#include <cstdint>
#include <exception>
#include <string>

class KZSecureError : public std::exception {
 public:
  enum class Code : std::uint8_t {
    unsupportedVersion,
    pairingRequired,
    sequenceMismatch,
    invalidPacketLength,
    unexpectedState,
    invalidPIN,
    authenticationFailed,
    decryptFailed,
    notEstablished,
  };

  static KZSecureError unsupportedVersion(std::uint8_t version);
  // The key is kept for the caller; it is not part of the text.
  static KZSecureError pairingRequired(std::string receiverPublicKeyHex);
  static KZSecureError sequenceMismatch(std::uint64_t got, std::uint64_t expected);
  static KZSecureError invalidPacketLength();
  static KZSecureError unexpectedState();
  static KZSecureError invalidPIN();
  static KZSecureError authenticationFailed();
  static KZSecureError decryptFailed();
  static KZSecureError notEstablished();

  Code code() const { return code_; }
  std::uint8_t version() const { return version_; }
  const std::string& receiverPublicKeyHex() const { return receiverPublicKeyHex_; }
  std::uint64_t got() const { return got_; }
  std::uint64_t expected() const { return expected_; }

  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  // Same case and equal payloads.
  friend bool operator==(const KZSecureError& a, const KZSecureError& b);

 private:
  explicit KZSecureError(Code code);

  Code code_;
  std::uint8_t version_ = 0;
  std::string receiverPublicKeyHex_;
  std::uint64_t got_ = 0;
  std::uint64_t expected_ = 0;
  std::string description_;
};
