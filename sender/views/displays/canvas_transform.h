#pragma once
// Fits global display space into the card's canvas (points, origin top-left, y down).

#include <vector>

#include "sender/views/displays/arrangeable_display_item.h"

struct KZCanvasTransform {
  double scale = 0.05;  // canvas points per world point
  KZPoint worldCenter;
  KZPoint viewCenter;

  KZPoint map(KZPoint world) const;
  KZRect map(const KZRect& world) const;
  // A translation measured on the canvas, in world points.
  KZPoint worldDistance(double dx, double dy) const;

  // Every display with a margin around them, at most 0.14 and at least 0.01 canvas points per point.
  static KZCanvasTransform compute(const std::vector<KZArrangeableDisplayItem>& items, KZSize canvas);
};
