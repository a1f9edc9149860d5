#include "capture_types.h"

namespace {
constexpr std::array<std::string_view, 2> kSources = {"desktopMirror", "extendedDesktop"};
constexpr std::array<std::string_view, 3> kCodecs = {"automatic", "h264", "hevc"};
constexpr std::array<std::string_view, 3> kModes = {"standard", "crispText444", "rawNV12Direct"};

template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}
}  // namespace

std::string_view rawValue(KXDisplayCaptureSource source) { return kSources[static_cast<int>(source)]; }
std::string_view rawValue(KXDisplayCodecPreference preference) { return kCodecs[static_cast<int>(preference)]; }
std::string_view rawValue(KZThunderboltStreamMode mode) { return kModes[static_cast<int>(mode)]; }

template <>
std::optional<KXDisplayCaptureSource> fromRawValue(std::string_view text) {
  return lookup<KXDisplayCaptureSource>(kSources, text);
}
template <>
std::optional<KXDisplayCodecPreference> fromRawValue(std::string_view text) {
  return lookup<KXDisplayCodecPreference>(kCodecs, text);
}
template <>
std::optional<KZThunderboltStreamMode> fromRawValue(std::string_view text) {
  return lookup<KZThunderboltStreamMode>(kModes, text);
}
