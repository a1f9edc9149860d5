#include <poll.h>

#include <chrono>
#include <gtest/gtest.h>

#include "platform/input/input_injector.h"
#include "platform/input/input_listener.h"
#include "tests/support/xvfb_suite.h"

namespace qv::input {
namespace {

using Kind = InputEvent::Kind;

class InputX11Test : public qv::test::XvfbSuite<640, 480> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server());
    InputError error = InputError::none;
    listener_ = InputListener::open(server()->display(), &error);
    ASSERT_NE(listener_, nullptr) << describe(error);
    injector_ = openX11InputInjector(server()->display(), &error);
    ASSERT_NE(injector_, nullptr) << describe(error);
  }

  // Waits (generously) until `count` events have arrived.
  std::vector<InputEvent> collect(std::size_t count) {
    std::vector<InputEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{listener_->fileDescriptor(), POLLIN, 0};
      poll(&fd, 1, 500);
      EXPECT_EQ(listener_->drain(&events), InputError::none);
    }
    return events;
  }

  std::unique_ptr<InputListener> listener_;
  std::unique_ptr<InputInjector> injector_;
};

TEST_F(InputX11Test, InjectedKeysArriveWithTheirCodesAndTheHeldModifiers) {
  const struct {
    MacKeyCode code;
    bool down;
    std::uint32_t modifiers;
  } steps[] = {
      {kMacCommand, true, kModifierCommand}, {kMacRightOption, true, kModifierCommand | kModifierOption},
      {0, true, kModifierCommand | kModifierOption}, {0, false, kModifierCommand | kModifierOption},
      {kMacRightOption, false, kModifierCommand}, {kMacCommand, false, 0},
      {18, true, 0}, {18, false, 0}, {124, true, 0}, {124, false, 0}, {122, true, 0}, {122, false, 0},
      {kMacShift, true, kModifierShift}, {kMacControl, true, kModifierShift | kModifierControl},
      {kMacControl, false, kModifierShift}, {kMacShift, false, 0},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(step.down ? injector_->keyDown(step.code) : injector_->keyUp(step.code), InputError::none);
  }
  const std::vector<InputEvent> events = collect(std::size(steps));
  ASSERT_EQ(events.size(), std::size(steps));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].kind, steps[i].down ? Kind::keyDown : Kind::keyUp);
    EXPECT_EQ(events[i].keyCode, steps[i].code);
    EXPECT_EQ(events[i].modifiers, steps[i].modifiers);
    EXPECT_TRUE(events[i].injected);
  }
}

TEST_F(InputX11Test, ButtonsAndWheelClicksArriveAsTheirNumbersAndScrollSteps) {
  ASSERT_EQ(injector_->buttonDown(MouseButton::left), InputError::none);
  ASSERT_EQ(injector_->buttonUp(MouseButton::left), InputError::none);
  ASSERT_EQ(injector_->buttonDown(MouseButton::right), InputError::none);
  ASSERT_EQ(injector_->buttonUp(MouseButton::right), InputError::none);
  ASSERT_EQ(injector_->buttonDown(MouseButton::middle), InputError::none);
  ASSERT_EQ(injector_->buttonUp(MouseButton::middle), InputError::none);
  ASSERT_EQ(injector_->scroll(3, -1), InputError::none);

  const std::vector<InputEvent> events = collect(10);
  ASSERT_EQ(events.size(), 10u);
  const std::pair<Kind, int> buttons[] = {{Kind::buttonDown, 1}, {Kind::buttonUp, 1}, {Kind::buttonDown, 3},
                                          {Kind::buttonUp, 3},   {Kind::buttonDown, 2}, {Kind::buttonUp, 2}};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    EXPECT_EQ(events[i].kind, buttons[i].first) << i;
    EXPECT_EQ(events[i].button, buttons[i].second) << i;
  }
  // Vertical first: one click down (button 5), then three to the left (button 6).
  EXPECT_EQ(events[6].kind, Kind::scroll);
  EXPECT_EQ(events[6].scrollY, -1);
  for (std::size_t i = 7; i < 10; ++i) {
    EXPECT_EQ(events[i].kind, Kind::scroll) << i;
    EXPECT_EQ(events[i].scrollX, 1) << i;
    EXPECT_EQ(events[i].scrollY, 0) << i;
  }
}

TEST_F(InputX11Test, RelativeAndAbsoluteMotionMoveThePointer) {
  ASSERT_EQ(injector_->moveTo(100, 200), InputError::none);
  ASSERT_EQ(collect(1).back().kind, Kind::motion);
  ASSERT_EQ(injector_->moveBy(7, -5), InputError::none);
  const std::vector<InputEvent> moved = collect(1);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].dx, 7);
  EXPECT_EQ(moved[0].dy, -5);
  EXPECT_EQ(moved[0].x, 107);
  EXPECT_EQ(moved[0].y, 195);
  ASSERT_EQ(injector_->moveTo(9000, 9000), InputError::none);  // the pointer stays on the root
  const std::vector<InputEvent> clamped = collect(1);
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_EQ(clamped[0].x, 639);
  EXPECT_EQ(clamped[0].y, 479);
}

TEST_F(InputX11Test, ReleaseAllLiftsAHeldKeyAndButton) {
  ASSERT_EQ(injector_->keyDown(kMacShift), InputError::none);
  ASSERT_EQ(injector_->buttonDown(MouseButton::left), InputError::none);
  ASSERT_EQ(collect(2).size(), 2u);
  ASSERT_EQ(injector_->releaseAll(), InputError::none);
  const std::vector<InputEvent> events = collect(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::keyUp);
  EXPECT_EQ(events[0].keyCode, kMacShift);
  EXPECT_EQ(events[0].modifiers, 0u);
  EXPECT_EQ(events[1].kind, Kind::buttonUp);
  EXPECT_EQ(events[1].button, 1);
}

TEST_F(InputX11Test, ACodeWithoutAKeyPostsNothing) {
  EXPECT_EQ(injector_->keyDown(63), InputError::noKeyForCode);
  ASSERT_EQ(injector_->keyDown(0), InputError::none);
  const std::vector<InputEvent> events = collect(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].keyCode, MacKeyCode{0});
  EXPECT_EQ(injector_->releaseAll(), InputError::none);
}

TEST(InputX11WithoutDisplay, OpeningFailsWithTheReason) {
  InputError error = InputError::none;
  EXPECT_EQ(InputListener::open("no-display", &error), nullptr);
  EXPECT_EQ(error, InputError::displayUnavailable);
  EXPECT_EQ(openX11InputInjector("no-display", &error), nullptr);
  EXPECT_EQ(error, InputError::displayUnavailable);
}

}  // namespace
}  // namespace qv::input
