#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/input/input_injector.h"
#include "platform/input/x11_keyboard.h"
#include "platform/x11/connection.h"
#include "platform/x11/requests.h"

namespace qv::input {

namespace {

std::int16_t toInt16(int value) {
  return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

class X11InputInjector final : public InputInjector {
 public:
  X11InputInjector(x11::Connection x, XKeyboardMap map) : x_(std::move(x)), map_(std::move(map)) {}

 private:
  InputError postKey(MacKeyCode code, bool down) override {
    const std::optional<Keysym> keysym = keysymForMacKeyCode(code);
    if (!keysym) return InputError::noKeyForCode;
    if (InputError error = followMappingChanges(); error != InputError::none) return error;
    const std::optional<xcb_keycode_t> keycode = map_.keycodeFor(*keysym);
    if (!keycode) return InputError::keyNotOnKeyboard;
    return fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *keycode, XCB_NONE, 0, 0);
  }

  InputError postButton(int number, bool down) override {
    return fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(number), XCB_NONE, 0, 0);
  }

  InputError postMotion(int x, int y, bool relative) override {
    return fake(XCB_MOTION_NOTIFY, relative ? 1 : 0, relative ? XCB_NONE : x_.root(), toInt16(x), toInt16(y));
  }

  // Checked, so the event has reached the server when the call returns and a refusal is seen.
  InputError fake(std::uint8_t type, std::uint8_t detail, xcb_window_t root, std::int16_t x, std::int16_t y) {
    xcb_connection_t* connection = x_.get();
    if (x11::requestError(connection,
                          xcb_test_fake_input_checked(connection, type, detail, XCB_CURRENT_TIME, root, x, y, 0))) {
      return InputError::requestFailed;
    }
    return xcb_connection_has_error(connection) != 0 ? InputError::displayUnavailable : InputError::none;
  }

  // The server tells every client of a new keyboard map; re-read it before naming a key.
  InputError followMappingChanges() {
    xcb_connection_t* connection = x_.get();
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      changed = changed || isMappingNotify(*event);
      std::free(event);
    }
    if (xcb_connection_has_error(connection) != 0) return InputError::displayUnavailable;
    if (!changed) return InputError::none;
    std::optional<XKeyboardMap> map = XKeyboardMap::fetch(connection);
    if (!map) return InputError::displayUnavailable;
    map_ = std::move(*map);
    return InputError::none;
  }

  x11::Connection x_;
  XKeyboardMap map_;
};

}  // namespace

std::unique_ptr<InputInjector> openX11InputInjector(const std::string& display, InputError* error) {
  std::optional<x11::Connection> x = x11::Connection::open(display);
  if (!x) {
    *error = InputError::displayUnavailable;
    return nullptr;
  }
  xcb_connection_t* connection = x->get();
  if (!x11::hasExtension(connection, &xcb_test_id)) {
    *error = InputError::extensionMissing;
    return nullptr;
  }
  std::optional<XKeyboardMap> map = XKeyboardMap::fetch(connection);
  if (!map) {
    *error = InputError::displayUnavailable;
    return nullptr;
  }
  *error = InputError::none;
  return std::make_unique<X11InputInjector>(std::move(*x), std::move(*map));
}

}  // namespace qv::input
