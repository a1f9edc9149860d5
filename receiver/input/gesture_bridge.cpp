#include "receiver/input/gesture_bridge.h"

#include <cmath>

void kx_gesture_bridge_set_active(kx_gesture_bridge* bridge, bool active) {
  bridge->active = active;
  if (active) return;
  bridge->sum = 0;
  bridge->gestured = false;
  bridge->last_gesture_s = 0;
}

kx_gesture_result kx_gesture_bridge_wheel(kx_gesture_bridge* bridge, double dx, double dy, double time_s) {
  kx_gesture_result result;
  if (!bridge->active || 1.5 * std::fabs(dy) >= std::fabs(dx)) return result;
  const double points = dx * KX_POINTS_PER_WHEEL_LINE;
  if (!bridge->gestured || time_s - bridge->last_gesture_s > KX_GESTURE_RESET_S) bridge->sum = 0;
  bridge->gestured = true;
  bridge->last_gesture_s = time_s;
  bridge->sum += points;
  result.swallowed = true;
  const bool may_switch = !bridge->switched || time_s - bridge->last_switch_s > KX_GESTURE_SWITCH_INTERVAL_S;
  if (std::fabs(bridge->sum) >= KX_GESTURE_SWITCH_POINTS && may_switch) {
    result.direction = bridge->sum > 0 ? 1 : -1;
    bridge->switched = true;
    bridge->last_switch_s = time_s;
    bridge->sum = 0;
  }
  return result;
}
