#include "platform/input/x11_keyboard.h"

#include <X11/keysym.h>

#include <cstdlib>

namespace qv::input {

bool isMappingNotify(const xcb_generic_event_t& event) {
  return (event.response_type & 0x7f) == XCB_MAPPING_NOTIFY;
}

std::optional<XKeyboardMap> XKeyboardMap::fetch(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  XKeyboardMap map;
  map.minKeycode_ = setup->min_keycode;
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* keyboard = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
  if (keyboard == nullptr) return std::nullopt;
  map.keysymsPerKeycode_ = keyboard->keysyms_per_keycode;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard);
  map.keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(keyboard));
  std::free(keyboard);

  xcb_get_modifier_mapping_reply_t* modifiers =
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
  if (modifiers == nullptr) return std::nullopt;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
  const int perModifier = modifiers->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    const auto mask = static_cast<std::uint16_t>(1u << modifier);
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
      if (keycode < map.minKeycode_) continue;
      const std::size_t base = static_cast<std::size_t>(keycode - map.minKeycode_) * map.keysymsPerKeycode_;
      for (int column = 0; column < map.keysymsPerKeycode_ && base + column < map.keysyms_.size(); ++column) {
        const Keysym keysym = map.keysyms_[base + column];
        if (keysym == XK_Super_L || keysym == XK_Super_R) map.commandMask_ |= mask;
        if (keysym == XK_Alt_L || keysym == XK_Alt_R) map.optionMask_ |= mask;
        if (keysym == XK_Num_Lock) map.numLockMask_ |= mask;
      }
    }
  }
  std::free(modifiers);
  return map;
}

std::optional<xcb_keycode_t> XKeyboardMap::keycodeFor(Keysym keysym) const {
  if (keysymsPerKeycode_ == 0) return std::nullopt;
  const std::size_t keys = keysyms_.size() / keysymsPerKeycode_;
  for (int column = 0; column < keysymsPerKeycode_; ++column) {
    for (std::size_t key = 0; key < keys; ++key) {
      if (keysyms_[key * keysymsPerKeycode_ + column] == keysym) {
        return static_cast<xcb_keycode_t>(minKeycode_ + key);
      }
    }
  }
  return std::nullopt;
}

std::optional<MacKeyCode> XKeyboardMap::macKeyCodeFor(xcb_keycode_t keycode) const {
  if (keycode < minKeycode_) return std::nullopt;
  const std::size_t base = static_cast<std::size_t>(keycode - minKeycode_) * keysymsPerKeycode_;
  for (int column = 0; column < keysymsPerKeycode_ && base + column < keysyms_.size(); ++column) {
    if (auto code = macKeyCodeForKeysym(keysyms_[base + column])) return code;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> XKeyboardMap::maskForModifiers(std::uint32_t macBits) const {
  if ((macBits & kModifierOption) != 0 && optionMask_ == 0) return std::nullopt;
  if ((macBits & kModifierCommand) != 0 && commandMask_ == 0) return std::nullopt;
  std::uint16_t mask = 0;
  if ((macBits & kModifierControl) != 0) mask |= XCB_MOD_MASK_CONTROL;
  if ((macBits & kModifierOption) != 0) mask |= optionMask_;
  if ((macBits & kModifierShift) != 0) mask |= XCB_MOD_MASK_SHIFT;
  if ((macBits & kModifierCommand) != 0) mask |= commandMask_;
  return mask;
}

std::uint32_t XKeyboardMap::modifiersForMask(std::uint16_t mask) const {
  std::uint32_t bits = 0;
  if ((mask & XCB_MOD_MASK_CONTROL) != 0) bits |= kModifierControl;
  if (optionMask_ != 0 && (mask & optionMask_) != 0) bits |= kModifierOption;
  if ((mask & XCB_MOD_MASK_SHIFT) != 0) bits |= kModifierShift;
  if (commandMask_ != 0 && (mask & commandMask_) != 0) bits |= kModifierCommand;
  return bits;
}

}  // namespace qv::input
