#include "sender/link/wire/cursor_input_packets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "sender/link/wire/monitor_protocol.h"

namespace KXMonitorProtocol {

namespace {

constexpr std::size_t kCursorTextReserve = 72;

template <class Integer>
void appendDecimal(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendMember(std::string& out, std::string_view opening, std::int64_t value) {
  out += opening;
  appendDecimal(out, value);
}

template <class Integer>
void appendOptionalMember(std::string& out, std::string_view opening, const std::optional<Integer>& value) {
  if (!value) return;
  out += opening;
  appendDecimal(out, *value);
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Points to hundredths, halves rounded away from zero, clamped to [low, kMaxCursorHundredths].
std::uint32_t hundredths(double points, double low) {
  return static_cast<std::uint32_t>(std::clamp(std::round(points * 100), low, double{kMaxCursorHundredths}));
}

bool isCursorSize(double points) { return points > kMinCursorPointSize && std::isfinite(points); }

}  // namespace

KXBytes makeCursorPacket(const KXMonitorCursor& cursor) {
  std::string text;
  text.reserve(kCursorTextReserve);
  appendMember(text, "{\"x\":", cursor.x);
  appendMember(text, ",\"y\":", cursor.y);
  appendMember(text, ",\"width\":", cursor.width);
  appendMember(text, ",\"height\":", cursor.height);
  text += cursor.visible ? ",\"visible\":true" : ",\"visible\":false";
  appendMember(text, ",\"type\":", cursor.type);
  text += cursor.large ? ",\"large\":true}" : ",\"large\":false}";
  return makePacket(KXMonitorPacketType::cursorState, bytesOf(text));
}

std::optional<KXBytes> makeCursorImagePacket(std::uint32_t cursorId, double pointWidth, double pointHeight,
                                             double hotX, double hotY, std::span<const std::uint8_t> pngData) {
  if (pngData.empty() || pngData.size() > kMaxCursorPNGSize) return std::nullopt;
  if (!isCursorSize(pointWidth) || !isCursorSize(pointHeight)) return std::nullopt;
  if (!std::isfinite(hotX) || !std::isfinite(hotY)) return std::nullopt;

  const std::uint32_t header[] = {cursorId,
                                  hundredths(pointWidth, 1),
                                  hundredths(pointHeight, 1),
                                  hundredths(hotX, 0),
                                  hundredths(hotY, 0),
                                  static_cast<std::uint32_t>(pngData.size())};
  const auto payloadCount = static_cast<std::int64_t>(kCursorImageHeaderSize + pngData.size());
  return makeFramedPacket(KXMonitorPacketType::cursorImage, payloadCount, [&](std::span<std::uint8_t> payload) {
    for (std::size_t i = 0; i < std::size(header); ++i) writeBE32(payload, 4 * i, header[i]);
    std::memcpy(payload.data() + kCursorImageHeaderSize, pngData.data(), pngData.size());
    return true;
  });
}

KXBytes makeInputEventPacket(const KXMonitorInputEvent& event) {
  std::string text = "{\"kind\":\"";
  text += event.kind;
  text += '"';
  appendOptionalMember(text, ",\"dx\":", event.dx);
  appendOptionalMember(text, ",\"dy\":", event.dy);
  appendOptionalMember(text, ",\"scrollX\":", event.scrollX);
  appendOptionalMember(text, ",\"scrollY\":", event.scrollY);
  appendOptionalMember(text, ",\"keyCode\":", event.keyCode);
  text += '}';
  return makePacket(KXMonitorPacketType::inputEvent, bytesOf(text));
}

}  // namespace KXMonitorProtocol
