#pragma once
// Small enums that travel with a capture preset. Raw values are the case names (persisted and sent as text).

#include <array>
#include <optional>
#include <string_view>

enum class KXDisplayCaptureSource { desktopMirror, extendedDesktop };
enum class KXDisplayCodecPreference { automatic, h264, hevc };
enum class KZThunderboltStreamMode { standard, crispText444, rawNV12Direct };

std::string_view rawValue(KXDisplayCaptureSource source);
std::string_view rawValue(KXDisplayCodecPreference preference);
std::string_view rawValue(KZThunderboltStreamMode mode);

// The case whose name equals the text exactly; none otherwise.
template <typename Enum>
std::optional<Enum> fromRawValue(std::string_view text);

struct KXStreamDimensions {
  int width = 0;
  int height = 0;
  bool operator==(const KXStreamDimensions&) const = default;
};
