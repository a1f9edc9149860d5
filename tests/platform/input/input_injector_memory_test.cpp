#include "platform/input/input_injector_memory.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::input {
namespace {

using Kind = InjectedInput::Kind;

InjectedInput key(MacKeyCode code, bool down) { return {Kind::key, down, code, 0, 0, 0}; }
InjectedInput button(int number, bool down) { return {Kind::button, down, 0, number, 0, 0}; }

std::vector<InjectedInput> clicks(int number, int count) {
  std::vector<InjectedInput> log;
  for (int i = 0; i < count; ++i) {
    log.push_back(button(number, true));
    log.push_back(button(number, false));
  }
  return log;
}

std::vector<InjectedInput> concat(std::vector<InjectedInput> a, const std::vector<InjectedInput>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(MemoryInputInjector, ScrollsBecomeWheelClicksVerticalFirstAtMostAHundredPerAxis) {
  const struct {
    std::int64_t scrollX;
    std::int64_t scrollY;
    std::vector<InjectedInput> expected;
  } cases[] = {
      {3, 0, clicks(kButtonWheelLeft, 3)},
      {-2, 0, clicks(kButtonWheelRight, 2)},
      {0, 1, clicks(kButtonWheelUp, 1)},
      {1, -1, concat(clicks(kButtonWheelDown, 1), clicks(kButtonWheelLeft, 1))},
      {0, 0, {}},
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
       concat(clicks(kButtonWheelUp, 100), clicks(kButtonWheelRight, 100))},
  };
  for (const auto& c : cases) {
    MemoryInputInjector injector;
    EXPECT_EQ(injector.scroll(c.scrollX, c.scrollY), InputError::none);
    EXPECT_EQ(injector.log(), c.expected) << "scroll " << c.scrollX << ", " << c.scrollY;
  }
}

TEST(MemoryInputInjector, ReleaseAllLiftsOnlyWhatIsStillHeldAndOnlyOnce) {
  MemoryInputInjector injector;
  ASSERT_EQ(injector.keyDown(kMacShift), InputError::none);
  ASSERT_EQ(injector.keyDown(0), InputError::none);
  ASSERT_EQ(injector.buttonDown(MouseButton::right), InputError::none);
  ASSERT_EQ(injector.buttonDown(MouseButton::middle), InputError::none);
  ASSERT_EQ(injector.keyUp(0), InputError::none);
  ASSERT_EQ(injector.buttonUp(MouseButton::middle), InputError::none);
  injector.clearLog();

  EXPECT_EQ(injector.releaseAll(), InputError::none);
  EXPECT_EQ(injector.log(), (std::vector<InjectedInput>{key(kMacShift, false), button(kButtonRight, false)}));
  injector.clearLog();
  EXPECT_EQ(injector.releaseAll(), InputError::none);
  EXPECT_TRUE(injector.log().empty());
}

TEST(MemoryInputInjector, ACodeWithoutAKeyIsRefusedAndNotHeld) {
  MemoryInputInjector injector;
  EXPECT_EQ(injector.keyDown(63), InputError::noKeyForCode);
  EXPECT_EQ(injector.releaseAll(), InputError::none);
  EXPECT_TRUE(injector.log().empty());
}

}  // namespace
}  // namespace qv::input
