#pragma once
// Sizes and fixed bytes of the handshake packets (payload offsets are listed where they are read and
// written).

#include <cstddef>
#include <cstdint>

namespace KZSecureHandshakeFormat {

inline constexpr std::uint8_t protocolVersion = 1;
inline constexpr std::uint8_t pairedMode = 1;
inline constexpr std::uint8_t pinPairingMode = 2;

inline constexpr std::size_t keyBytes = 32;
inline constexpr std::size_t saltBytes = 16;
inline constexpr std::size_t pinDigits = 6;

inline constexpr std::size_t helloBytes = 58;
inline constexpr std::size_t helloReplyBytes = 98;
inline constexpr std::size_t pairedChallengeBytes = 66;
inline constexpr std::size_t pairingChallengeBytes = 98;
inline constexpr std::size_t pairingConfirmBytes = 34;

inline constexpr std::size_t helloKeyOffset = 2;
inline constexpr std::size_t helloSaltOffset = 34;

// Traffic keys: 96 HKDF bytes split into the send key, the receive key and the MAC key.
inline constexpr std::size_t trafficKeyMaterialBytes = 96;

}  // namespace KZSecureHandshakeFormat
