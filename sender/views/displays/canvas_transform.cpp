#include "sender/views/displays/canvas_transform.h"

#include <algorithm>

KZPoint KZCanvasTransform::map(KZPoint world) const {
  return {viewCenter.x + (world.x - worldCenter.x) * scale, viewCenter.y + (world.y - worldCenter.y) * scale};
}

KZRect KZCanvasTransform::map(const KZRect& world) const {
  const KZPoint origin = map(KZPoint{world.x, world.y});
  return {origin.x, origin.y, world.width * scale, world.height * scale};
}

KZPoint KZCanvasTransform::worldDistance(double dx, double dy) const {
  const double s = std::max(scale, 0.0001);
  return {dx / s, dy / s};
}

KZCanvasTransform KZCanvasTransform::compute(const std::vector<KZArrangeableDisplayItem>& items, KZSize canvas) {
  KZCanvasTransform transform;
  transform.viewCenter = {canvas.width / 2, canvas.height / 2};
  if (items.empty() || canvas.width <= 10 || canvas.height <= 10) return transform;
  double minX = items.front().bounds.x, minY = items.front().bounds.y;
  double maxX = items.front().bounds.maxX(), maxY = items.front().bounds.maxY();
  for (const KZArrangeableDisplayItem& item : items) {
    minX = std::min(minX, item.bounds.x);
    minY = std::min(minY, item.bounds.y);
    maxX = std::max(maxX, item.bounds.maxX());
    maxY = std::max(maxY, item.bounds.maxY());
  }
  const double width = maxX - minX;
  const double height = maxY - minY;
  const double marginX = std::max(width * 0.22, 320.0);
  const double marginY = std::max(height * 0.28, 240.0);
  const double sx = (canvas.width - 20) / std::max(width + 2 * marginX, 1.0);
  const double sy = (canvas.height - 16) / std::max(height + 2 * marginY, 1.0);
  transform.scale = std::max(std::min(std::min(sx, sy), 0.14), 0.01);
  transform.worldCenter = {minX + width / 2, minY + height / 2};
  return transform;
}
