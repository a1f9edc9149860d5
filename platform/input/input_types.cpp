#include "platform/input/input_types.h"

namespace qv::input {

int buttonNumber(MouseButton button) {
  switch (button) {
    case MouseButton::left: return kButtonLeft;
    case MouseButton::right: return kButtonRight;
    case MouseButton::middle: return kButtonMiddle;
  }
  return kButtonLeft;
}

const char* describe(InputError error) {
  switch (error) {
    case InputError::none: return "no error";
    case InputError::displayUnavailable: return "X display unavailable";
    case InputError::extensionMissing: return "X display lacks XTEST or XInput 2";
    case InputError::noKeyForCode: return "no key for this key code";
    case InputError::keyNotOnKeyboard: return "key not on the keyboard map";
    case InputError::hotKeyUnavailable: return "hot key unavailable";
    case InputError::requestFailed: return "X request failed";
  }
  return "unknown input error";
}

}  // namespace qv::input
