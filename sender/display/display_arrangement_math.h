#pragma once
// Where the extended virtual display goes beside the main display: overlap, side, origin for a side and
// snapping against the other displays. Global display space: points, main display's top-left at (0, 0),
// y down. Pure functions.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sender/display/display_relative_placement.h"

struct KZSize {
  double width = 0;
  double height = 0;
  bool operator==(const KZSize&) const = default;
};

struct KZRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  bool operator==(const KZRect&) const = default;
};

struct KZIntegerOrigin {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const KZIntegerOrigin&) const = default;
};

namespace KZDisplayArrangementMath {

// Overlap beyond 16 square points; a degenerate rectangle counts as overlapping.
bool isOverlappingMainDisplay(KZPoint virtualOrigin, KZSize virtualSize, const KZRect& mainBounds);
KZDisplayRelativePlacement inferredPlacement(const KZRect& virtualBounds, const KZRect& mainBounds);
// Touching the chosen edge, centred along it. Coordinates beyond 32 bits are clamped to its range.
KZIntegerOrigin origin(KZDisplayRelativePlacement placement, const KZRect& mainBounds, KZSize virtualSize);
KZPoint snapVirtualOrigin(KZPoint desiredOrigin, KZSize virtualSize, const std::vector<KZRect>& anchors,
                          double magneticDetent);

// Nearest whole point, halves away from zero, clamped to signed 32 bits.
std::int32_t roundedCoordinate(double value);

}  // namespace KZDisplayArrangementMath
