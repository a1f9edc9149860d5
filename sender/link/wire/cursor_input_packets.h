#pragma once
// The three packets built by hand rather than through the JSON writer: cursor state (0x32), cursor image
// (0x39) and the outgoing input event (0x33). Their bytes are fixed; see the functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sender/link/wire/byte_buffer.h"
#include "sender/link/wire/control_messages.h"

namespace KXMonitorProtocol {

// Cursor image limits: sizes and hot spot travel in hundredths of a point.
inline constexpr std::size_t kCursorImageHeaderSize = 24;
inline constexpr std::size_t kMaxCursorPNGSize = 262144;
inline constexpr std::uint32_t kMaxCursorHundredths = 25600;
inline constexpr double kMinCursorPointSize = 0.5;  // sizes must exceed it

// {"x":X,"y":Y,"width":W,"height":H,"visible":V,"type":T,"large":G}, all members, always in this order.
KXBytes makeCursorPacket(const KXMonitorCursor& cursor);

// Six big-endian 32-bit numbers (cursor id, width, height, hot spot x, hot spot y, PNG length), then the
// PNG. None for an empty PNG or one over kMaxCursorPNGSize bytes, a width or height not above
// kMinCursorPointSize or infinite, or a hot spot that is not finite.
std::optional<KXBytes> makeCursorImagePacket(std::uint32_t cursorId, double pointWidth, double pointHeight,
                                             double hotX, double hotY, std::span<const std::uint8_t> pngData);

// {"kind":"K" then ,"dx":N ,"dy":N ,"scrollX":N ,"scrollY":N ,"keyCode":N for the members present, then }.
// The kind is written unescaped: kinds are identifiers of letters only.
KXBytes makeInputEventPacket(const KXMonitorInputEvent& event);

}  // namespace KXMonitorProtocol
