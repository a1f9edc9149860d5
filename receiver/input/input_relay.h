#pragma once
// The global capture path: each keyboard and pointer event of the X display (XInput 2, listen only) turned
// into the events the sender receives, with the hot keys that switch the target Mac or hand the control
// back, the screen-edge switch, the Space switch by Option+horizontal scroll, and the modifier keys kept in
// step. Pure: time and the screen edges come from the caller.

#include <cstdint>
#include <vector>

#include "platform/input/input_listener.h"
#include "receiver/input/input_event.h"

inline constexpr std::uint64_t KX_EDGE_SWITCH_INTERVAL_MS = 450;
inline constexpr std::uint64_t KX_SPACE_SWITCH_INTERVAL_MS = 300;
inline constexpr std::uint64_t KX_MULTI_CLICK_MS = 400;

enum kx_modifier_slot { KX_MOD_COMMAND, KX_MOD_SHIFT, KX_MOD_OPTION, KX_MOD_CONTROL, KX_MOD_CAPS, KX_MOD_COUNT };

struct kx_input_relay {
  bool modifiers_sent[KX_MOD_COUNT] = {};  // what the sender last saw held
  std::uint64_t last_edge_switch_ms = 0;
  std::uint64_t last_space_switch_ms = 0;
  std::uint32_t held_buttons = 0;  // bit 0 left, 1 right, 2 other
  int click_button = 0;
  std::uint64_t click_ms = 0;
  int click_count = 0;
};

// The horizontal extent of the main display in root coordinates; no edge switch while unknown.
struct kx_relay_edges {
  bool known = false;
  int left = 0;
  int right = 0;
};

struct kx_relay_output {
  std::vector<kx_local_input_event> events;
  bool own_desktop_toggle = false;  // Command+F2 went down (the key itself is never sent)
};

// One event. `forward` false (not driving the sender, own desktop, window not on the current desktop):
// only the own-desktop hot key is looked for.
void kx_input_relay_event(kx_input_relay* relay, const qv::input::InputEvent& event, std::uint64_t now_ms,
                          const kx_relay_edges& edges, bool forward, kx_relay_output* out);
// Key changes for the modifiers whose state differs from what the sender saw, in the order Command, Shift,
// Option, Control, Caps Lock.
void kx_input_relay_sync_modifiers(kx_input_relay* relay, const bool held[KX_MOD_COUNT],
                                   std::vector<kx_local_input_event>* out);
// Key-ups for Command, Shift, Option and Control as far as the sender saw them held (Caps Lock stays).
void kx_input_relay_release_modifiers(kx_input_relay* relay, std::vector<kx_local_input_event>* out);
// Forgets everything, as when the control mode changes.
void kx_input_relay_reset(kx_input_relay* relay);
