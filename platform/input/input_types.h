#pragma once
// Values shared by the input layer's interfaces.

#include <cstdint>

namespace qv::input {

enum class MouseButton : std::uint8_t { left, right, middle };

// Pointer button numbers as X and the injector log use them.
inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonMiddle = 2;
inline constexpr int kButtonRight = 3;
inline constexpr int kButtonWheelUp = 4;     // positive scrollY
inline constexpr int kButtonWheelDown = 5;
inline constexpr int kButtonWheelLeft = 6;   // positive scrollX
inline constexpr int kButtonWheelRight = 7;

int buttonNumber(MouseButton button);

enum class InputError : std::uint8_t {
  none,
  displayUnavailable,  // no X display, or it went away
  extensionMissing,    // XTEST or XInput 2 is not offered
  noKeyForCode,        // the key table has no entry for the code
  keyNotOnKeyboard,    // the keysym is on no key of the current keyboard map
  hotKeyUnavailable,   // another client holds the combination
  requestFailed,       // the server refused a request
};

const char* describe(InputError error);

}  // namespace qv::input
