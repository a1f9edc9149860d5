#include <cstdlib>
#include <map>
#include <vector>

#include "platform/input/hot_keys.h"
#include "platform/input/x11_keyboard.h"
#include "platform/x11/connection.h"
#include "platform/x11/requests.h"

namespace qv::input {

namespace {

struct Grab {
  xcb_keycode_t keycode = 0;
  std::uint16_t mask = 0;
  HotKeyHandler handler;
};

}  // namespace

struct HotKeys::State {
  explicit State(x11::Connection opened) : x(std::move(opened)) {}

  x11::Connection x;
  XKeyboardMap map;
  std::map<HotKeyId, Grab> grabs;
  HotKeyId nextId = 1;
  xcb_keycode_t releasedKey = 0;  // the last release, to tell X's key repeats from new presses
  xcb_timestamp_t releasedAt = 0;

  // Caps Lock and Num Lock must not stop a hot key, so each combination is grabbed with them too.
  std::vector<std::uint16_t> lockVariants(std::uint16_t mask) const {
    std::vector<std::uint16_t> masks{mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK)};
    if (map.numLockMask() != 0) {
      masks.push_back(static_cast<std::uint16_t>(mask | map.numLockMask()));
      masks.push_back(static_cast<std::uint16_t>(mask | map.numLockMask() | XCB_MOD_MASK_LOCK));
    }
    return masks;
  }

  // Waits for the server to take the release: another client may grab the combination as soon as this
  // returns, and the server need not read our connection before theirs.
  void ungrab(const Grab& grab) {
    for (std::uint16_t mask : lockVariants(grab.mask)) {
      xcb_ungrab_key(x.get(), grab.keycode, x.root(), mask);
    }
    x11::answers(x.get());
  }

  std::uint16_t significant(std::uint16_t state) const {
    return static_cast<std::uint16_t>(state & ~(XCB_MOD_MASK_LOCK | map.numLockMask()) & 0xff);
  }
};

HotKeys::HotKeys(std::unique_ptr<State> state) : state_(std::move(state)) {}

HotKeys::~HotKeys() {
  for (const auto& [id, grab] : state_->grabs) state_->ungrab(grab);
}

std::unique_ptr<HotKeys> HotKeys::open(const std::string& display, InputError* error) {
  std::optional<x11::Connection> x = x11::Connection::open(display);
  if (!x) {
    *error = InputError::displayUnavailable;
    return nullptr;
  }
  std::optional<XKeyboardMap> map = XKeyboardMap::fetch(x->get());
  if (!map) {
    *error = InputError::displayUnavailable;
    return nullptr;
  }
  auto state = std::make_unique<State>(std::move(*x));
  state->map = std::move(*map);
  *error = InputError::none;
  return std::unique_ptr<HotKeys>(new HotKeys(std::move(state)));
}

InputError HotKeys::add(const HotKey& hotKey, HotKeyHandler handler, HotKeyId* id) {
  std::optional<Keysym> keysym;
  if (const auto* code = std::get_if<MacKeyCode>(&hotKey.key)) {
    keysym = keysymForMacKeyCode(*code);
  } else {
    keysym = keysymForSystemKey(std::get<SystemKey>(hotKey.key));
  }
  if (!keysym) return InputError::noKeyForCode;
  const std::optional<xcb_keycode_t> keycode = state_->map.keycodeFor(*keysym);
  const std::optional<std::uint16_t> mask = state_->map.maskForModifiers(hotKey.modifiers & kModifierMask);
  if (!keycode || !mask) return InputError::keyNotOnKeyboard;

  xcb_connection_t* connection = state_->x.get();
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t variant : state_->lockVariants(*mask)) {
    cookies.push_back(xcb_grab_key_checked(connection, 1, state_->x.root(), variant, *keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  InputError result = InputError::none;
  for (xcb_void_cookie_t cookie : cookies) {
    if (const x11::Reply<xcb_generic_error_t> error = x11::requestError(connection, cookie)) {
      if (result == InputError::none) {
        result = error->error_code == XCB_ACCESS ? InputError::hotKeyUnavailable : InputError::requestFailed;
      }
    }
  }
  if (xcb_connection_has_error(connection) != 0) return InputError::displayUnavailable;
  Grab grab{*keycode, *mask, std::move(handler)};
  if (result != InputError::none) {
    // Only the variants we got are ours to release; another client keeps the rest.
    state_->ungrab(grab);
    return result;
  }
  *id = state_->nextId++;
  state_->grabs.emplace(*id, std::move(grab));
  return InputError::none;
}

void HotKeys::remove(HotKeyId id) {
  const auto it = state_->grabs.find(id);
  if (it == state_->grabs.end()) return;
  state_->ungrab(it->second);
  state_->grabs.erase(it);
}

int HotKeys::fileDescriptor() const { return xcb_get_file_descriptor(state_->x.get()); }

InputError HotKeys::dispatch() {
  xcb_connection_t* connection = state_->x.get();
  std::vector<HotKeyHandler> pressed;  // copies: a handler may remove its own hot key
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
      const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
      state_->releasedKey = release->detail;
      state_->releasedAt = release->time;
    } else if (type == XCB_KEY_PRESS) {
      const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
      // X repeats a held key as release + press with one timestamp.
      const bool repeat = press->detail == state_->releasedKey && press->time == state_->releasedAt;
      const std::uint16_t modifiers = state_->significant(press->state);
      for (auto& [id, grab] : state_->grabs) {
        if (!repeat && grab.keycode == press->detail && grab.mask == modifiers) pressed.push_back(grab.handler);
      }
      state_->releasedKey = 0;
    } else if (isMappingNotify(*event)) {
      if (std::optional<XKeyboardMap> map = XKeyboardMap::fetch(connection)) state_->map = std::move(*map);
    }
    std::free(event);
  }
  if (xcb_connection_has_error(connection) != 0) return InputError::displayUnavailable;
  for (const HotKeyHandler& handler : pressed) {
    if (handler) handler();
  }
  return InputError::none;
}

}  // namespace qv::input
