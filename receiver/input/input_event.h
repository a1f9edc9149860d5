#pragma once
// The receiver's input events for the sender (app type 0x33): the kinds, the queue element of the window
// fallback, and the compact JSON text.

#include <cstddef>
#include <cstdint>
#include <string>

enum kx_input_kind : std::uint32_t {
  KX_INPUT_MOVE = 1,
  KX_INPUT_LEFT_DRAG = 2,
  KX_INPUT_RIGHT_DRAG = 3,
  KX_INPUT_OTHER_DRAG = 4,
  KX_INPUT_SCROLL = 5,
  KX_INPUT_LEFT_DOWN = 6,
  KX_INPUT_LEFT_UP = 7,
  KX_INPUT_RIGHT_DOWN = 8,
  KX_INPUT_RIGHT_UP = 9,
  KX_INPUT_OTHER_DOWN = 10,
  KX_INPUT_OTHER_UP = 11,
  KX_INPUT_KEY_DOWN = 12,
  KX_INPUT_KEY_UP = 13,
  KX_INPUT_PREV_TARGET = 14,
  KX_INPUT_NEXT_TARGET = 15,
  KX_INPUT_PREV_SPACE = 16,
  KX_INPUT_NEXT_SPACE = 17,
  KX_INPUT_DEACTIVATE = 18,
};

struct kx_local_input_event {
  std::uint32_t kind = 0;
  std::int32_t dx = 0, dy = 0;
  std::int32_t scroll_x = 0, scroll_y = 0;
  std::uint16_t key_code = 0;
  std::uint8_t click_count = 0;
};

inline constexpr std::size_t KX_INPUT_JSON_MAX = 255;
inline constexpr std::size_t KX_INPUT_BUTTON_JSON_MAX = 127;

// The kind's name on the wire ("move", "leftDown", ...); null for an unknown kind.
const char* kx_input_event_kind_name(std::uint32_t kind);
// The JSON text of one event: motion kinds with "dx", "dy"; scroll with "scrollX", "scrollY"; buttons with
// "clickCount" (clamped 1 to 3); keys with "keyCode"; the switches bare. False for an unknown kind or a
// text over its limit.
bool kx_input_event_json(const kx_local_input_event& event, std::string* out);
