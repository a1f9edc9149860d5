#pragma once
// The one-byte packet type of a frame. The raw values are the wire bytes; the case order is the declaration
// order peers and tables rely on.

#include <array>
#include <cstdint>
#include <optional>

enum class KXMonitorPacketType : std::uint8_t {
  secureHello = 0x01,
  secureHelloReply = 0x02,
  secureChallenge = 0x03,
  secureReject = 0x04,
  secureEnvelope = 0x05,
  securePairingConfirm = 0x06,
  sessionHello = 0x10,
  displayProfile = 0x11,
  sessionAck = 0x12,
  uiLanguageUpdate = 0x13,
  videoParameterSets = 0x20,
  videoFrame = 0x21,
  rawFrame = 0x22,
  audioPCM = 0x23,
  tileDeltaFrame = 0x24,
  micPCM = 0x25,
  cameraParameterSets = 0x26,
  cameraFrame = 0x27,
  heartbeat = 0x30,
  teardown = 0x31,
  cursorState = 0x32,
  inputEvent = 0x33,
  inputControlMode = 0x34,
  brightness = 0x35,
  clipboard = 0x36,
  volume = 0x37,
  displayTweaks = 0x38,
  cursorImage = 0x39,
  micControl = 0x3A,
  cameraControl = 0x3B,
  senderNotice = 0x3C,
  receiverView = 0x3D,
  connectionProbe = 0x40,
};

// Every case, in declaration order.
inline constexpr std::array<KXMonitorPacketType, 33> kKXMonitorPacketTypeAllCases = {
    KXMonitorPacketType::secureHello,         KXMonitorPacketType::secureHelloReply,
    KXMonitorPacketType::secureChallenge,     KXMonitorPacketType::secureReject,
    KXMonitorPacketType::secureEnvelope,      KXMonitorPacketType::securePairingConfirm,
    KXMonitorPacketType::sessionHello,        KXMonitorPacketType::displayProfile,
    KXMonitorPacketType::sessionAck,          KXMonitorPacketType::uiLanguageUpdate,
    KXMonitorPacketType::videoParameterSets,  KXMonitorPacketType::videoFrame,
    KXMonitorPacketType::rawFrame,            KXMonitorPacketType::audioPCM,
    KXMonitorPacketType::tileDeltaFrame,      KXMonitorPacketType::micPCM,
    KXMonitorPacketType::cameraParameterSets, KXMonitorPacketType::cameraFrame,
    KXMonitorPacketType::heartbeat,           KXMonitorPacketType::teardown,
    KXMonitorPacketType::cursorState,         KXMonitorPacketType::inputEvent,
    KXMonitorPacketType::inputControlMode,    KXMonitorPacketType::brightness,
    KXMonitorPacketType::clipboard,           KXMonitorPacketType::volume,
    KXMonitorPacketType::displayTweaks,       KXMonitorPacketType::cursorImage,
    KXMonitorPacketType::micControl,          KXMonitorPacketType::cameraControl,
    KXMonitorPacketType::senderNotice,        KXMonitorPacketType::receiverView,
    KXMonitorPacketType::connectionProbe,
};

constexpr std::uint8_t rawValue(KXMonitorPacketType type) { return static_cast<std::uint8_t>(type); }

namespace kx_monitor_packet_type_detail {
// Bytes 0x01 to 0x40 index this table; slot i holds whether byte i + 1 is a packet type.
constexpr std::array<bool, 64> makeKnownTable() {
  std::array<bool, 64> known{};
  for (KXMonitorPacketType type : kKXMonitorPacketTypeAllCases) known[rawValue(type) - 1] = true;
  return known;
}
inline constexpr std::array<bool, 64> kKnown = makeKnownTable();
}  // namespace kx_monitor_packet_type_detail

// The case whose raw value is `raw`; none for a byte that is no packet type.
constexpr std::optional<KXMonitorPacketType> packetTypeFromRawValue(std::uint8_t raw) {
  if (raw == 0 || raw > kx_monitor_packet_type_detail::kKnown.size()) return std::nullopt;
  if (!kx_monitor_packet_type_detail::kKnown[raw - 1]) return std::nullopt;
  return static_cast<KXMonitorPacketType>(raw);
}
