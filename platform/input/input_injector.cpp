#include "platform/input/input_injector.h"

#include <algorithm>

namespace qv::input {

InputError InputInjector::keyDown(MacKeyCode code) {
  const InputError error = postKey(code, true);
  if (error == InputError::none) heldKeys_.insert(code);
  return error;
}

InputError InputInjector::keyUp(MacKeyCode code) {
  const InputError error = postKey(code, false);
  if (error == InputError::none) heldKeys_.erase(code);
  return error;
}

InputError InputInjector::moveBy(int dx, int dy) { return postMotion(dx, dy, true); }

InputError InputInjector::moveTo(int x, int y) { return postMotion(x, y, false); }

InputError InputInjector::buttonDown(MouseButton button) {
  const int number = buttonNumber(button);
  const InputError error = postButton(number, true);
  if (error == InputError::none) heldButtons_.insert(number);
  return error;
}

InputError InputInjector::buttonUp(MouseButton button) {
  const int number = buttonNumber(button);
  const InputError error = postButton(number, false);
  if (error == InputError::none) heldButtons_.erase(number);
  return error;
}

InputError InputInjector::scroll(std::int64_t scrollX, std::int64_t scrollY) {
  if (InputError error = wheelClicks(scrollY, kButtonWheelUp, kButtonWheelDown); error != InputError::none) {
    return error;
  }
  return wheelClicks(scrollX, kButtonWheelLeft, kButtonWheelRight);
}

InputError InputInjector::wheelClicks(std::int64_t amount, int positiveButton, int negativeButton) {
  const int button = amount > 0 ? positiveButton : negativeButton;
  // Clamped before negating, so the most negative value cannot overflow.
  const std::int64_t clicks = amount >= 0 ? std::min<std::int64_t>(amount, kMaxScrollClicksPerAxis)
                                          : -std::max<std::int64_t>(amount, -kMaxScrollClicksPerAxis);
  for (std::int64_t i = 0; i < clicks; ++i) {
    if (InputError error = postButton(button, true); error != InputError::none) return error;
    if (InputError error = postButton(button, false); error != InputError::none) return error;
  }
  return InputError::none;
}

InputError InputInjector::releaseAll() {
  InputError first = InputError::none;
  const auto keep = [&first](InputError error) {
    if (first == InputError::none) first = error;
  };
  for (MacKeyCode code : std::set<MacKeyCode>(heldKeys_)) keep(keyUp(code));
  for (int number : std::set<int>(heldButtons_)) {
    const InputError error = postButton(number, false);
    if (error == InputError::none) heldButtons_.erase(number);
    keep(error);
  }
  return first;
}

}  // namespace qv::input
