#pragma once
// The JSON control messages: one record per packet payload. Written compact with members in declaration
// order and absent optional members left out; read strictly by member name (see decodeMonitorRecord).

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sender/link/wire/byte_buffer.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/link/wire/monitor_packet_type.h"

struct KXMonitorHelloReceiver {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::sessionHello;
  std::string senderName{};
  std::optional<std::string> uiLanguage{};
  std::optional<std::string> capturePreset{};
  std::optional<std::string> captureSource{};
  std::optional<std::int64_t> captureWidth{};
  std::optional<std::int64_t> captureHeight{};
  std::optional<std::string> codec{};
  bool operator==(const KXMonitorHelloReceiver&) const = default;
};

struct KXMonitorCreateSessionAck {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::sessionAck;
  bool accepted = false;
  std::string displayName{};
  std::uint32_t displayID = 0;
  bool operator==(const KXMonitorCreateSessionAck&) const = default;
};

struct KXMonitorUILanguageUpdate {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::uiLanguageUpdate;
  std::string uiLanguage{};
  bool operator==(const KXMonitorUILanguageUpdate&) const = default;
};

struct KXMonitorHeartbeat {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::heartbeat;
  std::uint64_t sequence = 0;
  bool operator==(const KXMonitorHeartbeat&) const = default;
};

struct KXMonitorTeardown {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::teardown;
  std::string reason{};
  bool operator==(const KXMonitorTeardown&) const = default;
};

// Sent in the fixed hand-built form of makeCursorPacket.
struct KXMonitorCursor {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::cursorState;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool visible = false;
  std::int64_t type = 0;
  bool large = false;
  bool operator==(const KXMonitorCursor&) const = default;
};

// Sent in the fixed hand-built form of makeInputEventPacket.
struct KXMonitorInputEvent {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::inputEvent;
  std::string kind{};
  std::optional<std::int64_t> dx{};
  std::optional<std::int64_t> dy{};
  std::optional<std::int64_t> scrollX{};
  std::optional<std::int64_t> scrollY{};
  std::optional<std::uint16_t> keyCode{};
  bool operator==(const KXMonitorInputEvent&) const = default;
};

// The click-count reading of an incoming input event's payload.
struct KXMonitorInputButtonEvent {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::inputEvent;
  std::string kind{};
  std::optional<std::int64_t> clickCount{};
  bool operator==(const KXMonitorInputButtonEvent&) const = default;
};

struct KXMonitorInputControlMode {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::inputControlMode;
  std::string mode{};
  bool operator==(const KXMonitorInputControlMode&) const = default;
};

struct KXMonitorBrightness {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::brightness;
  double level = 0;
  bool operator==(const KXMonitorBrightness&) const = default;
};

struct KXMonitorClipboard {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::clipboard;
  std::string text{};
  bool operator==(const KXMonitorClipboard&) const = default;
};

struct KXMonitorVolume {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::volume;
  double level = 0;
  bool operator==(const KXMonitorVolume&) const = default;
};

struct KXMonitorDisplayTweaks {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::displayTweaks;
  bool nightShift = false;
  bool trueTone = false;
  bool operator==(const KXMonitorDisplayTweaks&) const = default;
};

struct KXMonitorMicControl {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::micControl;
  bool active = false;
  bool aec = false;
  bool operator==(const KXMonitorMicControl&) const = default;
};

struct KXMonitorCameraControl {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::cameraControl;
  bool active = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  bool operator==(const KXMonitorCameraControl&) const = default;
};

struct KXMonitorSenderNotice {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::senderNotice;
  std::string kind{};
  bool operator==(const KXMonitorSenderNotice&) const = default;
};

struct KXMonitorReceiverView {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::receiverView;
  std::string view{};
  std::optional<std::string> reason{};  // the sender never sets one
  bool operator==(const KXMonitorReceiverView&) const = default;
};

// The receiver's reason for refusing the handshake. Read only.
struct RejectPayload {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::secureReject;
  std::string reason{};
  bool operator==(const RejectPayload&) const = default;
};

template <class R>
concept KXMonitorRecord =
    std::same_as<R, KXMonitorHelloReceiver> || std::same_as<R, KXMonitorDisplayProfile> ||
    std::same_as<R, KXMonitorCreateSessionAck> || std::same_as<R, KXMonitorUILanguageUpdate> ||
    std::same_as<R, KXMonitorHeartbeat> || std::same_as<R, KXMonitorTeardown> || std::same_as<R, KXMonitorCursor> ||
    std::same_as<R, KXMonitorInputEvent> || std::same_as<R, KXMonitorInputButtonEvent> ||
    std::same_as<R, KXMonitorInputControlMode> || std::same_as<R, KXMonitorBrightness> ||
    std::same_as<R, KXMonitorClipboard> || std::same_as<R, KXMonitorVolume> ||
    std::same_as<R, KXMonitorDisplayTweaks> || std::same_as<R, KXMonitorMicControl> ||
    std::same_as<R, KXMonitorCameraControl> || std::same_as<R, KXMonitorSenderNotice> ||
    std::same_as<R, KXMonitorReceiverView> || std::same_as<R, RejectPayload>;

template <class R>
concept KXWritableMonitorRecord = KXMonitorRecord<R> && !std::same_as<R, RejectPayload>;

// The record's JSON payload; none when a Double member is not finite (the message is then not sent).
template <KXWritableMonitorRecord R>
std::optional<std::string> encodeMonitorRecord(const R& record);

// A control record is refused unread above this many bytes, and when its arrays and objects nest deeper
// than this (the record's own object counts as one).
inline constexpr std::size_t kMonitorRecordMaxBytes = 65536;
inline constexpr int kMonitorRecordMaxDepth = 16;

// Whether `payload` is within kMonitorRecordMaxBytes and kMonitorRecordMaxDepth, checked without parsing.
bool isWithinMonitorRecordLimits(std::span<const std::uint8_t> payload);

// The record read from a payload; none when it is over the record limits, or not one JSON object, or a required member is
// missing, null or of the wrong kind, or an integer member holds a fraction or a value outside its type.
// Unknown members are ignored; an optional member present as null reads as absent. Never throws for any
// payload.
template <KXMonitorRecord R>
std::optional<R> decodeMonitorRecord(std::span<const std::uint8_t> payload);

// The record framed as its packet; none when it does not encode.
template <KXWritableMonitorRecord R>
std::optional<KXBytes> makeControlPacket(const R& record);
