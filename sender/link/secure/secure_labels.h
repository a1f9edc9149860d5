#pragma once
// Domain-separation labels of the secure channel. They are fed into hashes, HKDF and HMAC exactly as
// written (never sent on the wire) and must be byte-for-byte identical on the receiver.

#include <string_view>

namespace KZSecureLabels {

inline constexpr std::string_view generatorLabel = "QV-PIN-GEN-v1.0";
inline constexpr std::string_view preAuthKeyInfo = "QV-preauth-v1";
inline constexpr std::string_view sessionKeyInfo = "QV-session-key";
inline constexpr std::string_view pairingKeyInfo = "QV-pairing-key";
inline constexpr std::string_view senderAuthMacLabel = "QV-snd-auth";
inline constexpr std::string_view sessionReceiverMacLabel = "QV-rcv-sess";
inline constexpr std::string_view pairingReceiverMacLabel = "QV-rcv-pair";
inline constexpr std::string_view pairingConfirmMacLabel = "QV-snd-conf";

static_assert(generatorLabel.size() == 15);
static_assert(preAuthKeyInfo.size() == 13);
static_assert(sessionKeyInfo.size() == 14);
static_assert(pairingKeyInfo.size() == 14);
static_assert(senderAuthMacLabel.size() == 11);
static_assert(sessionReceiverMacLabel.size() == 11);
static_assert(pairingReceiverMacLabel.size() == 11);
static_assert(pairingConfirmMacLabel.size() == 11);

}  // namespace KZSecureLabels
