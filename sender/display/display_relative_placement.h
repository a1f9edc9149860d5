#pragma once
// Which side of the main display the extended virtual display sits on, and the user's offset along it.
// Raw values are the case names (stored).

#include <array>
#include <optional>
#include <string_view>

enum class KZDisplayRelativePlacement { left, top, bottom, right };

constexpr std::string_view rawValue(KZDisplayRelativePlacement placement) {
  constexpr std::array<std::string_view, 4> names = {"left", "top", "bottom", "right"};
  return names[static_cast<int>(placement)];
}

constexpr std::optional<KZDisplayRelativePlacement> displayRelativePlacementFromRawValue(std::string_view text) {
  for (auto placement : {KZDisplayRelativePlacement::left, KZDisplayRelativePlacement::top,
                         KZDisplayRelativePlacement::bottom, KZDisplayRelativePlacement::right})
    if (rawValue(placement) == text) return placement;
  return std::nullopt;
}

// A point in global display space (points, main display's top-left at the origin, y down).
struct KZPoint {
  double x = 0;
  double y = 0;
  bool operator==(const KZPoint&) const = default;
};

// The user's offset of the extended display along its side.
using KZDisplayOffset = KZPoint;
