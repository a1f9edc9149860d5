#pragma once
// Posts keyboard and pointer input as if typed and moved locally. Keys are named by Mac key code and go
// through the key table. Tracks what it holds down, so a session end can release all of it.
// One owner thread; not thread-safe.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/input/input_types.h"
#include "platform/input/key_table.h"

namespace qv::input {

// A scroll posts at most this many wheel clicks per axis, so a huge value cannot stall the caller.
inline constexpr int kMaxScrollClicksPerAxis = 100;

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  InputInjector(const InputInjector&) = delete;
  InputInjector& operator=(const InputInjector&) = delete;

  InputError keyDown(MacKeyCode code);
  InputError keyUp(MacKeyCode code);
  InputError moveBy(int dx, int dy);
  InputError moveTo(int x, int y);  // root coordinates
  InputError buttonDown(MouseButton button);
  InputError buttonUp(MouseButton button);
  // Wheel clicks, vertical first: positive scrollY = up (button 4), positive scrollX = left (button 6).
  InputError scroll(std::int64_t scrollX, std::int64_t scrollY);
  // Releases every key and button this injector pressed and has not released; keys first.
  InputError releaseAll();

 protected:
  InputInjector() = default;

 private:
  virtual InputError postKey(MacKeyCode code, bool down) = 0;
  virtual InputError postButton(int number, bool down) = 0;
  virtual InputError postMotion(int x, int y, bool relative) = 0;
  InputError wheelClicks(std::int64_t amount, int positiveButton, int negativeButton);

  std::set<MacKeyCode> heldKeys_;
  std::set<int> heldButtons_;
};

// Injects through XTEST on `display` (empty: $DISPLAY). nullptr with `error` set when the display does not
// open or lacks XTEST.
std::unique_ptr<InputInjector> openX11InputInjector(const std::string& display, InputError* error);

}  // namespace qv::input
