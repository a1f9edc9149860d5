// The Space switch by a horizontal touchpad scroll on the window.

#include <gtest/gtest.h>

#include "receiver/input/gesture_bridge.h"

namespace {

struct Wheel {
  double dx, dy, t;
};

// The switches a sequence of wheel events makes (0 for none).
std::vector<int> run(std::initializer_list<Wheel> wheels, bool active = true) {
  kx_gesture_bridge bridge;
  kx_gesture_bridge_set_active(&bridge, active);
  std::vector<int> out;
  for (const Wheel& w : wheels) out.push_back(kx_gesture_bridge_wheel(&bridge, w.dx, w.dy, w.t).direction);
  return out;
}

TEST(GestureBridge, HorizontalScrollAddsUpToASpaceSwitch) {
  EXPECT_EQ(run({{1.5, 0, 1.0}, {1.4, 0, 1.1}}), (std::vector<int>{0, 0}));      // 29 points
  EXPECT_EQ(run({{1.5, 0, 1.0}, {1.5, 0, 1.1}}), (std::vector<int>{0, 1}));      // 30 points
  EXPECT_EQ(run({{-2.0, 0, 1.0}, {-1.0, 0, 1.1}}), (std::vector<int>{0, -1}));
  EXPECT_EQ(run({{2.0, 0, 1.0}, {2.0, 0, 1.3}}), (std::vector<int>{0, 0}));      // the sum lapsed after 0.25 s
  EXPECT_EQ(run({{3.0, 0, 1.0}, {3.0, 0, 1.2}, {3.0, 0, 1.5}}), (std::vector<int>{1, 0, 1}));  // 0.45 s apart
  EXPECT_EQ(run({{3.0, 2.0, 1.0}}), std::vector<int>{0});                         // mostly vertical
  EXPECT_EQ(run({{3.0, 0, 1.0}}, false), std::vector<int>{0});
}

TEST(GestureBridge, OnlyHorizontalScrollsAreSwallowed) {
  kx_gesture_bridge bridge;
  kx_gesture_bridge_set_active(&bridge, true);
  EXPECT_TRUE(kx_gesture_bridge_wheel(&bridge, 1.0, 0.5, 1.0).swallowed);
  EXPECT_FALSE(kx_gesture_bridge_wheel(&bridge, 1.0, 0.7, 1.1).swallowed);
}

}  // namespace
