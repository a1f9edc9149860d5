#pragma once
// Named display set-ups a user can pick; raw values are the case names.

#include <array>
#include <optional>
#include <string_view>

enum class KXDisplayProfile { work5K, lowLatency, presentation };

inline constexpr std::array<KXDisplayProfile, 3> kAllDisplayProfiles = {
    KXDisplayProfile::work5K, KXDisplayProfile::lowLatency, KXDisplayProfile::presentation};

constexpr std::string_view rawValue(KXDisplayProfile profile) {
  constexpr std::array<std::string_view, 3> names = {"work5K", "lowLatency", "presentation"};
  return names[static_cast<int>(profile)];
}
