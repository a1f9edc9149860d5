#include "sender/display/display_arrangement_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kOverlapAreaLimit = 16;
constexpr double kCollisionAreaLimit = 1;
constexpr double kSnapInsetLimit = 80;


double intersectionArea(const KZRect& a, const KZRect& b) {
  const double width = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
  const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
  if (width <= 0 || height <= 0) return 0;
  return width * height;
}

// The aligned position nearest the held one within the detent; the held one when none is in reach.
double magneticPick(double held, double low, double high, std::array<double, 3> candidates, double detent) {
  double pick = held;
  double pickDistance = detent;
  for (double candidate : candidates) {
    if (candidate < low - 0.5 || candidate > high + 0.5) continue;
    if (std::abs(held - candidate) < pickDistance) {
      pick = candidate;
      pickDistance = std::abs(held - candidate);
    }
  }
  return std::min(high, std::max(low, pick));
}

}  // namespace

namespace KZDisplayArrangementMath {

std::int32_t roundedCoordinate(double value) {
  const double rounded = std::round(value);
  if (std::isnan(rounded)) return 0;
  return static_cast<std::int32_t>(std::clamp(rounded, double{std::numeric_limits<std::int32_t>::min()},
                                              double{std::numeric_limits<std::int32_t>::max()}));
}

bool isOverlappingMainDisplay(KZPoint virtualOrigin, KZSize virtualSize, const KZRect& mainBounds) {
  if (virtualSize.width <= 0 || virtualSize.height <= 0 || mainBounds.width <= 0 || mainBounds.height <= 0)
    return true;
  const KZRect virtualRect{virtualOrigin.x, virtualOrigin.y, virtualSize.width, virtualSize.height};
  return intersectionArea(virtualRect, mainBounds) > kOverlapAreaLimit;
}

KZDisplayRelativePlacement inferredPlacement(const KZRect& virtualBounds, const KZRect& mainBounds) {
  const double nx = (virtualBounds.midX() - mainBounds.midX()) /
                    std::max((mainBounds.width + virtualBounds.width) * 0.5, 1.0);
  const double ny = (virtualBounds.midY() - mainBounds.midY()) /
                    std::max((mainBounds.height + virtualBounds.height) * 0.5, 1.0);
  if (std::abs(ny) <= std::abs(nx))
    return nx >= 0 ? KZDisplayRelativePlacement::right : KZDisplayRelativePlacement::left;
  return ny >= 0 ? KZDisplayRelativePlacement::bottom : KZDisplayRelativePlacement::top;
}

KZIntegerOrigin origin(KZDisplayRelativePlacement placement, const KZRect& mainBounds, KZSize virtualSize) {
  const double vw = std::max(virtualSize.width, 1.0);
  const double vh = std::max(virtualSize.height, 1.0);
  const double mw = std::max(mainBounds.width, 1.0);
  const double mh = std::max(mainBounds.height, 1.0);
  double x = 0;
  double y = 0;
  switch (placement) {
    case KZDisplayRelativePlacement::left:
      x = mainBounds.x - vw;
      y = mainBounds.y + (mh - vh) / 2;
      break;
    case KZDisplayRelativePlacement::right:
      x = mainBounds.maxX();
      y = mainBounds.y + (mh - vh) / 2;
      break;
    case KZDisplayRelativePlacement::top:
      x = mainBounds.x + (mw - vw) / 2;
      y = mainBounds.y - vh;
      break;
    case KZDisplayRelativePlacement::bottom:
      x = mainBounds.x + (mw - vw) / 2;
      y = mainBounds.maxY();
      break;
  }
  return {roundedCoordinate(x), roundedCoordinate(y)};
}

KZPoint snapVirtualOrigin(KZPoint desired, KZSize size, const std::vector<KZRect>& anchors, double detent) {
  std::vector<KZRect> kept;
  for (const KZRect& anchor : anchors) {
    if (anchor.width > 0 && anchor.height > 0) kept.push_back(anchor);
  }
  const double w = size.width;
  const double h = size.height;
  if (kept.empty() || w <= 0 || h <= 0)
    return {double(roundedCoordinate(desired.x)), double(roundedCoordinate(desired.y))};

  const auto collides = [&](KZPoint candidate) {
    const KZRect rect{candidate.x, candidate.y, w, h};
    return std::any_of(kept.begin(), kept.end(),
                       [&](const KZRect& anchor) { return intersectionArea(rect, anchor) > kCollisionAreaLimit; });
  };

  std::optional<KZPoint> best;
  double bestDistance = std::numeric_limits<double>::max();
  for (const KZRect& a : kept) {
    const double insetY = std::min(std::min(h, a.height) * 0.25, kSnapInsetLimit);
    const double lowY = a.y - h + insetY;
    const double highY = a.maxY() - insetY;
    const double heldY = std::min(highY, std::max(lowY, desired.y));
    const double y = roundedCoordinate(magneticPick(heldY, lowY, highY, {a.y, a.maxY() - h, a.midY() - h / 2}, detent));

    const double insetX = std::min(std::min(w, a.width) * 0.25, kSnapInsetLimit);
    const double lowX = a.x - w + insetX;
    const double highX = a.maxX() - insetX;
    const double heldX = std::min(highX, std::max(lowX, desired.x));
    const double x = roundedCoordinate(magneticPick(heldX, lowX, highX, {a.x, a.maxX() - w, a.midX() - w / 2}, detent));

    const std::array<KZPoint, 4> candidates = {
        KZPoint{double(roundedCoordinate(a.maxX())), y}, KZPoint{double(roundedCoordinate(a.x - w)), y},
        KZPoint{x, double(roundedCoordinate(a.y - h))}, KZPoint{x, double(roundedCoordinate(a.maxY()))}};
    for (const KZPoint& candidate : candidates) {
      if (collides(candidate)) continue;
      const double distance = (candidate.x - desired.x) * (candidate.x - desired.x) +
                              (candidate.y - desired.y) * (candidate.y - desired.y);
      if (distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
      }
    }
  }
  if (best) return *best;
  const KZRect* rightmost = &kept.front();
  for (const KZRect& anchor : kept) {
    if (anchor.maxX() > rightmost->maxX()) rightmost = &anchor;
  }
  return {double(roundedCoordinate(rightmost->maxX())), double(roundedCoordinate(rightmost->midY() - h / 2))};
}

}  // namespace KZDisplayArrangementMath
