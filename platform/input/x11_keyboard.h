#pragma once
// The X side of the key table: the current keyboard map (keysym ⇄ keycode) and which modifier masks
// Super (Command), Alt (Option) and Num Lock sit on. Internal to the X backends.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input/input_types.h"
#include "platform/input/key_table.h"

namespace qv::input {

bool isMappingNotify(const xcb_generic_event_t& event);

class XKeyboardMap {
 public:
  // nullopt when the server does not answer.
  static std::optional<XKeyboardMap> fetch(xcb_connection_t* connection);

  // The key that gives `keysym`, preferring one where it needs no shift level.
  std::optional<xcb_keycode_t> keycodeFor(Keysym keysym) const;
  // The Mac code of the first keysym on the key that the table maps.
  std::optional<MacKeyCode> macKeyCodeFor(xcb_keycode_t keycode) const;

  // nullopt when a modifier asked for sits on no key of this keyboard.
  std::optional<std::uint16_t> maskForModifiers(std::uint32_t macBits) const;
  std::uint32_t modifiersForMask(std::uint16_t mask) const;
  std::uint16_t numLockMask() const { return numLockMask_; }

 private:
  xcb_keycode_t minKeycode_ = 0;
  int keysymsPerKeycode_ = 0;
  std::vector<Keysym> keysyms_;
  std::uint16_t commandMask_ = 0;
  std::uint16_t optionMask_ = 0;
  std::uint16_t numLockMask_ = 0;
};

}  // namespace qv::input
