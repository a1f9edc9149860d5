#pragma once
// The Space switch by a horizontal two-finger scroll on the window while the receiver drives the sender:
// the precise wheel deltas of a touchpad add up until they pass 30 points. There are no swipe events on
// this system, so swipes are not looked for.

#include <cstdint>

inline constexpr double KX_GESTURE_SWITCH_POINTS = 30.0;
inline constexpr double KX_GESTURE_RESET_S = 0.25;
inline constexpr double KX_GESTURE_SWITCH_INTERVAL_S = 0.45;
// SDL reports wheel deltas in lines; a line scrolls about ten points.
inline constexpr double KX_POINTS_PER_WHEEL_LINE = 10.0;

struct kx_gesture_bridge {
  bool active = false;
  bool switched = false;
  bool gestured = false;
  double last_switch_s = 0;
  double last_gesture_s = 0;
  double sum = 0;
};

// Clears the sum and the last-gesture time when made inactive.
void kx_gesture_bridge_set_active(kx_gesture_bridge* bridge, bool active);

struct kx_gesture_result {
  bool swallowed = false;  // the scroll was horizontal and taken for the gesture
  int direction = 0;       // +1 next Space, -1 previous, 0 no switch
};

// One wheel event: `dx`, `dy` precise deltas in lines (positive dx scrolls left), `time_s` its time.
kx_gesture_result kx_gesture_bridge_wheel(kx_gesture_bridge* bridge, double dx, double dy, double time_s);
