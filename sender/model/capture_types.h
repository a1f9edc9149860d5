#pragma once
// Small enums that travel with a capture preset. Raw values are the case names (persisted and sent as text).
// Header-only, so that the texts can name them without linking the pipeline.

#include <array>
#include <optional>
#include <string_view>

enum class KXDisplayCaptureSource { desktopMirror, extendedDesktop };
enum class KXDisplayCodecPreference { automatic, h264, hevc };
enum class KZThunderboltStreamMode { standard, crispText444, rawNV12Direct };

namespace capture_types_detail {
inline constexpr std::array<std::string_view, 2> kSources = {"desktopMirror", "extendedDesktop"};
inline constexpr std::array<std::string_view, 3> kCodecs = {"automatic", "h264", "hevc"};
inline constexpr std::array<std::string_view, 3> kModes = {"standard", "crispText444", "rawNV12Direct"};

template <typename Enum, std::size_t N>
constexpr std::optional<Enum> lookup(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}
template <typename Enum>
struct Names;
template <>
struct Names<KXDisplayCaptureSource> {
  static constexpr const auto& list = kSources;
};
template <>
struct Names<KXDisplayCodecPreference> {
  static constexpr const auto& list = kCodecs;
};
template <>
struct Names<KZThunderboltStreamMode> {
  static constexpr const auto& list = kModes;
};
}  // namespace capture_types_detail

template <typename Enum>
constexpr std::string_view rawValue(Enum value)
  requires requires { capture_types_detail::Names<Enum>::list; }
{
  return capture_types_detail::Names<Enum>::list[static_cast<std::size_t>(value)];
}

// The case whose name equals the text exactly; none otherwise.
template <typename Enum>
constexpr std::optional<Enum> fromRawValue(std::string_view text) {
  return capture_types_detail::lookup<Enum>(capture_types_detail::Names<Enum>::list, text);
}

struct KXStreamDimensions {
  int width = 0;
  int height = 0;
  bool operator==(const KXStreamDimensions&) const = default;
};

// A mode of the virtual display: its size in points and whether it is HiDPI.
struct KXVirtualDisplayModeSize {
  int width = 0;
  int height = 0;
  bool isHiDPI = false;
  bool operator==(const KXVirtualDisplayModeSize&) const = default;
};

// What the receiver's display profile says of its panel, as the virtual display's mode choice needs it.
struct KXReceiverPanel {
  int panelWidth = 0;
  int panelHeight = 0;
  bool hiDPI = false;
  bool panelIsNonRetina = false;
};
