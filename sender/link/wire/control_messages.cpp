#include "sender/link/wire/control_messages.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "sender/link/wire/json_writer.h"
#include "sender/link/wire/monitor_protocol.h"

namespace {

using Json = nlohmann::json;

template <class R, class T>
struct Field {
  std::string_view name;
  T R::*member;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view name, T R::*member) {
  return {name, member};
}

// Each record's members, in declaration order.
constexpr auto fieldsOf(std::type_identity<KXMonitorHelloReceiver>) {
  using R = KXMonitorHelloReceiver;
  return std::tuple{field("senderName", &R::senderName),       field("uiLanguage", &R::uiLanguage),
                    field("capturePreset", &R::capturePreset), field("captureSource", &R::captureSource),
                    field("captureWidth", &R::captureWidth),   field("captureHeight", &R::captureHeight),
                    field("codec", &R::codec)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorDisplayProfile>) {
  using R = KXMonitorDisplayProfile;
  return std::tuple{field("receiverName", &R::receiverName),
                    field("panelWidth", &R::panelWidth),
                    field("panelHeight", &R::panelHeight),
                    field("modeWidth", &R::modeWidth),
                    field("modeHeight", &R::modeHeight),
                    field("refreshRate", &R::refreshRate),
                    field("hiDPI", &R::hiDPI),
                    field("captureWidth", &R::captureWidth),
                    field("captureHeight", &R::captureHeight),
                    field("supportsHEVCDecode", &R::supportsHEVCDecode),
                    field("supportsHEVCSoftwareDecode", &R::supportsHEVCSoftwareDecode),
                    field("supportsRawNV12", &R::supportsRawNV12),
                    field("inputMonitoringTrusted", &R::inputMonitoringTrusted),
                    field("accessibilityTrusted", &R::accessibilityTrusted),
                    field("supportsNightShift", &R::supportsNightShift),
                    field("supportsTrueTone", &R::supportsTrueTone),
                    field("supportsMicRelay", &R::supportsMicRelay),
                    field("supportsCameraRelay", &R::supportsCameraRelay),
                    field("supportsOwnDesktop", &R::supportsOwnDesktop),
                    field("logicalWidth", &R::logicalWidth),
                    field("logicalHeight", &R::logicalHeight),
                    field("backingWidth", &R::backingWidth),
                    field("backingHeight", &R::backingHeight),
                    field("exactModeWidth", &R::exactModeWidth),
                    field("exactModeHeight", &R::exactModeHeight)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorCreateSessionAck>) {
  using R = KXMonitorCreateSessionAck;
  return std::tuple{field("accepted", &R::accepted), field("displayName", &R::displayName),
                    field("displayID", &R::displayID)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorUILanguageUpdate>) {
  return std::tuple{field("uiLanguage", &KXMonitorUILanguageUpdate::uiLanguage)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorHeartbeat>) {
  return std::tuple{field("sequence", &KXMonitorHeartbeat::sequence)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorTeardown>) {
  return std::tuple{field("reason", &KXMonitorTeardown::reason)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorCursor>) {
  using R = KXMonitorCursor;
  return std::tuple{field("x", &R::x),           field("y", &R::y),       field("width", &R::width),
                    field("height", &R::height), field("visible", &R::visible), field("type", &R::type),
                    field("large", &R::large)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorInputEvent>) {
  using R = KXMonitorInputEvent;
  return std::tuple{field("kind", &R::kind),       field("dx", &R::dx),           field("dy", &R::dy),
                    field("scrollX", &R::scrollX), field("scrollY", &R::scrollY), field("keyCode", &R::keyCode)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorInputButtonEvent>) {
  using R = KXMonitorInputButtonEvent;
  return std::tuple{field("kind", &R::kind), field("clickCount", &R::clickCount)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorInputControlMode>) {
  return std::tuple{field("mode", &KXMonitorInputControlMode::mode)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorBrightness>) {
  return std::tuple{field("level", &KXMonitorBrightness::level)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorClipboard>) {
  return std::tuple{field("text", &KXMonitorClipboard::text)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorVolume>) {
  return std::tuple{field("level", &KXMonitorVolume::level)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorDisplayTweaks>) {
  using R = KXMonitorDisplayTweaks;
  return std::tuple{field("nightShift", &R::nightShift), field("trueTone", &R::trueTone)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorMicControl>) {
  using R = KXMonitorMicControl;
  return std::tuple{field("active", &R::active), field("aec", &R::aec)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorCameraControl>) {
  using R = KXMonitorCameraControl;
  return std::tuple{field("active", &R::active), field("width", &R::width), field("height", &R::height),
                    field("fps", &R::fps)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorSenderNotice>) {
  return std::tuple{field("kind", &KXMonitorSenderNotice::kind)};
}

constexpr auto fieldsOf(std::type_identity<KXMonitorReceiverView>) {
  using R = KXMonitorReceiverView;
  return std::tuple{field("view", &R::view), field("reason", &R::reason)};
}

constexpr auto fieldsOf(std::type_identity<RejectPayload>) {
  return std::tuple{field("reason", &RejectPayload::reason)};
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Writing

template <class T>
void writeValue(KXJsonObjectWriter& writer, std::string_view name, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) writeValue(writer, name, *value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    writer.string(name, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    writer.boolean(name, value);
  } else if constexpr (std::is_same_v<T, double>) {
    writer.number(name, value);
  } else if constexpr (std::is_signed_v<T>) {
    writer.integer(name, value);
  } else {
    static_assert(std::is_unsigned_v<T>);
    writer.unsignedInteger(name, value);
  }
}

// Reading

template <class T>
bool readInteger(const Json& json, T& out) {
  using Limits = std::numeric_limits<T>;
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(Limits::max())) return false;
    out = static_cast<T>(value);
    return true;
  }
  if (json.is_number_integer()) {
    const auto value = json.get<std::int64_t>();
    if (value < static_cast<std::int64_t>(Limits::min())) return false;
    if (value > 0 && static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(Limits::max())) return false;
    out = static_cast<T>(value);
    return true;
  }
  if (json.is_number_float()) {
    // A whole number written with a fraction or exponent, e.g. 2.0 or 1e3. Integers beyond 64 bits also
    // arrive here, rounded: -2^63 itself is excluded because an overflowing negative integer rounds to it.
    const double value = json.get<double>();
    const double upper = std::ldexp(1.0, Limits::digits);
    const bool inRange = Limits::is_signed ? value > -upper && value < upper : value >= 0 && value < upper;
    if (!std::isfinite(value) || std::trunc(value) != value || !inRange) return false;
    out = static_cast<T>(value);
    return true;
  }
  return false;
}

template <class T>
bool readValue(const Json& json, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) return false;
    out = json.get_ref<const std::string&>();
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) return false;
    out = json.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    if (!json.is_number()) return false;
    out = json.get<double>();
    return std::isfinite(out);
  } else {
    static_assert(std::is_integral_v<T>);
    return readInteger(json, out);
  }
}

template <class T>
bool readMember(const Json& object, std::string_view name, T& out) {
  const auto member = object.find(name);
  const bool absent = member == object.end() || member->is_null();
  if constexpr (IsOptional<T>::value) {
    out.reset();
    if (absent) return true;
    typename T::value_type value{};
    if (!readValue(*member, value)) return false;
    out = std::move(value);
    return true;
  } else {
    return !absent && readValue(*member, out);
  }
}

}  // namespace

template <KXWritableMonitorRecord R>
std::optional<std::string> encodeMonitorRecord(const R& record) {
  KXJsonObjectWriter writer;
  std::apply([&](const auto&... f) { (writeValue(writer, f.name, record.*(f.member)), ...); },
             fieldsOf(std::type_identity<R>{}));
  return std::move(writer).finish();
}

bool isWithinMonitorRecordLimits(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMonitorRecordMaxBytes) return false;
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const std::uint8_t byte : payload) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (byte == '\\') {
        escaped = true;
      } else if (byte == '"') {
        inString = false;
      }
    } else if (byte == '"') {
      inString = true;
    } else if (byte == '{' || byte == '[') {
      if (++depth > kMonitorRecordMaxDepth) return false;
    } else if (byte == '}' || byte == ']') {
      --depth;
    }
  }
  return true;
}

template <KXMonitorRecord R>
std::optional<R> decodeMonitorRecord(std::span<const std::uint8_t> payload) {
  if (!isWithinMonitorRecordLimits(payload)) return std::nullopt;
  try {
    const Json object = Json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return std::nullopt;
    R record{};
    const bool complete = std::apply(
        [&](const auto&... f) { return (readMember(object, f.name, record.*(f.member)) && ...); },
        fieldsOf(std::type_identity<R>{}));
    if (!complete) return std::nullopt;
    return record;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

template <KXWritableMonitorRecord R>
std::optional<KXBytes> makeControlPacket(const R& record) {
  const std::optional<std::string> payload = encodeMonitorRecord(record);
  if (!payload) return std::nullopt;
  return KXMonitorProtocol::makePacket(
      R::packetType, std::span(reinterpret_cast<const std::uint8_t*>(payload->data()), payload->size()));
}

#define KX_MONITOR_WRITABLE_RECORD(R)                                    \
  template std::optional<std::string> encodeMonitorRecord<R>(const R&); \
  template std::optional<KXBytes> makeControlPacket<R>(const R&);        \
  template std::optional<R> decodeMonitorRecord<R>(std::span<const std::uint8_t>);

KX_MONITOR_WRITABLE_RECORD(KXMonitorHelloReceiver)
KX_MONITOR_WRITABLE_RECORD(KXMonitorDisplayProfile)
KX_MONITOR_WRITABLE_RECORD(KXMonitorCreateSessionAck)
KX_MONITOR_WRITABLE_RECORD(KXMonitorUILanguageUpdate)
KX_MONITOR_WRITABLE_RECORD(KXMonitorHeartbeat)
KX_MONITOR_WRITABLE_RECORD(KXMonitorTeardown)
KX_MONITOR_WRITABLE_RECORD(KXMonitorCursor)
KX_MONITOR_WRITABLE_RECORD(KXMonitorInputEvent)
KX_MONITOR_WRITABLE_RECORD(KXMonitorInputButtonEvent)
KX_MONITOR_WRITABLE_RECORD(KXMonitorInputControlMode)
KX_MONITOR_WRITABLE_RECORD(KXMonitorBrightness)
KX_MONITOR_WRITABLE_RECORD(KXMonitorClipboard)
KX_MONITOR_WRITABLE_RECORD(KXMonitorVolume)
KX_MONITOR_WRITABLE_RECORD(KXMonitorDisplayTweaks)
KX_MONITOR_WRITABLE_RECORD(KXMonitorMicControl)
KX_MONITOR_WRITABLE_RECORD(KXMonitorCameraControl)
KX_MONITOR_WRITABLE_RECORD(KXMonitorSenderNotice)
KX_MONITOR_WRITABLE_RECORD(KXMonitorReceiverView)
#undef KX_MONITOR_WRITABLE_RECORD

template std::optional<RejectPayload> decodeMonitorRecord<RejectPayload>(std::span<const std::uint8_t>);
