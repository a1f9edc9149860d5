#include "receiver/input/input_relay.h"

#include <algorithm>
#include <cstdlib>

#include "platform/input/key_table.h"

namespace {

using qv::input::InputEvent;

constexpr std::uint16_t kModifierKeyCodes[KX_MOD_COUNT] = {55, 56, 58, 59, 57};
constexpr std::uint16_t kKeyF2 = 120;
constexpr std::uint16_t kKeyK = 40;
constexpr std::uint16_t kKeyLeft = 123;
constexpr std::uint16_t kKeyRight = 124;

bool has(std::uint32_t bits, std::uint32_t bit) { return (bits & bit) != 0; }

bool is_modifier_key(std::uint16_t code) { return code >= qv::input::kMacRightCommand && code <= qv::input::kMacRightControl; }

void held_from(const InputEvent& e, bool held[KX_MOD_COUNT]) {
  held[KX_MOD_COMMAND] = has(e.modifiers, qv::input::kModifierCommand);
  held[KX_MOD_SHIFT] = has(e.modifiers, qv::input::kModifierShift);
  held[KX_MOD_OPTION] = has(e.modifiers, qv::input::kModifierOption);
  held[KX_MOD_CONTROL] = has(e.modifiers, qv::input::kModifierControl);
  held[KX_MOD_CAPS] = e.capsLock;
}

kx_local_input_event make(std::uint32_t kind) {
  kx_local_input_event e;
  e.kind = kind;
  return e;
}

kx_local_input_event key(std::uint32_t kind, std::uint16_t code) {
  kx_local_input_event e = make(kind);
  e.key_code = code;
  return e;
}

bool own_desktop_combo(const InputEvent& e) {
  return e.keyCode == kKeyF2 && has(e.modifiers, qv::input::kModifierCommand) &&
         !has(e.modifiers, qv::input::kModifierControl) && !has(e.modifiers, qv::input::kModifierOption);
}

// The switch a key stands for (0: none): Control+Option+Command+K hands the control back,
// Control+Command+arrow switches the target Mac.
std::uint32_t hot_key_kind(const InputEvent& e) {
  const bool command = has(e.modifiers, qv::input::kModifierCommand);
  const bool control = has(e.modifiers, qv::input::kModifierControl);
  const bool option = has(e.modifiers, qv::input::kModifierOption);
  if (command && control && option && e.keyCode == kKeyK) return KX_INPUT_DEACTIVATE;
  if (command && control && e.keyCode == kKeyRight) return KX_INPUT_NEXT_TARGET;
  if (command && control && e.keyCode == kKeyLeft) return KX_INPUT_PREV_TARGET;
  return 0;
}

void on_key(kx_input_relay* relay, const InputEvent& e, kx_relay_output* out) {
  bool held[KX_MOD_COUNT];
  held_from(e, held);
  kx_input_relay_sync_modifiers(relay, held, &out->events);
  if (!e.keyCode || is_modifier_key(*e.keyCode)) return;
  const bool down = e.kind == InputEvent::Kind::keyDown;
  const std::uint32_t hot = hot_key_kind(e);
  if (hot != 0) {
    if (down) out->events.push_back(make(hot));
    return;
  }
  out->events.push_back(key(down ? KX_INPUT_KEY_DOWN : KX_INPUT_KEY_UP, *e.keyCode));
}

int button_bit(int button) {
  if (button == qv::input::kButtonLeft) return 1;
  if (button == qv::input::kButtonRight) return 2;
  return 4;
}

void on_button(kx_input_relay* relay, const InputEvent& e, std::uint64_t now, kx_relay_output* out) {
  const bool down = e.kind == InputEvent::Kind::buttonDown;
  const int bit = button_bit(e.button);
  if (down) {
    const bool again = relay->click_button == e.button && now >= relay->click_ms &&
                       now - relay->click_ms <= KX_MULTI_CLICK_MS;
    relay->click_count = again ? std::min(relay->click_count + 1, 3) : 1;
    relay->click_button = e.button;
    relay->click_ms = now;
    relay->held_buttons |= static_cast<std::uint32_t>(bit);
  } else {
    relay->held_buttons &= ~static_cast<std::uint32_t>(bit);
  }
  const std::uint32_t base = bit == 1 ? KX_INPUT_LEFT_DOWN : bit == 2 ? KX_INPUT_RIGHT_DOWN : KX_INPUT_OTHER_DOWN;
  kx_local_input_event event = make(down ? base : base + 1);
  event.click_count = static_cast<std::uint8_t>(relay->click_button == e.button ? relay->click_count : 1);
  out->events.push_back(event);
}

bool edge_switch(kx_input_relay* relay, const InputEvent& e, std::uint64_t now, const kx_relay_edges& edges,
                 kx_relay_output* out) {
  if (!edges.known || now < relay->last_edge_switch_ms ||
      now - relay->last_edge_switch_ms <= KX_EDGE_SWITCH_INTERVAL_MS)
    return false;
  std::uint32_t kind = 0;
  if (e.x <= edges.left + 2 && e.dx < 0) kind = KX_INPUT_PREV_TARGET;
  if (e.x >= edges.right - 2 && e.dx > 0) kind = KX_INPUT_NEXT_TARGET;
  if (kind == 0) return false;
  relay->last_edge_switch_ms = now;
  out->events.push_back(make(kind));
  return true;
}

void on_motion(kx_input_relay* relay, const InputEvent& e, std::uint64_t now, const kx_relay_edges& edges,
               kx_relay_output* out) {
  if (edge_switch(relay, e, now, edges, out)) return;
  std::uint32_t kind = KX_INPUT_MOVE;
  if ((relay->held_buttons & 1) != 0) {
    kind = KX_INPUT_LEFT_DRAG;
  } else if ((relay->held_buttons & 2) != 0) {
    kind = KX_INPUT_RIGHT_DRAG;
  } else if ((relay->held_buttons & 4) != 0) {
    kind = KX_INPUT_OTHER_DRAG;
  }
  kx_local_input_event event = make(kind);
  event.dx = e.dx;
  event.dy = e.dy;
  out->events.push_back(event);
}

// Wheel clicks carry line deltas only: no point deltas, never continuous.
void on_scroll(kx_input_relay* relay, const InputEvent& e, std::uint64_t now, kx_relay_output* out) {
  const bool mostly_horizontal = 2 * std::abs(e.scrollY) < std::abs(e.scrollX);
  const bool option = has(e.modifiers, qv::input::kModifierOption);
  if (option && mostly_horizontal &&
      (now < relay->last_space_switch_ms || now - relay->last_space_switch_ms > KX_SPACE_SWITCH_INTERVAL_MS)) {
    out->events.push_back(make(e.scrollX > 0 ? KX_INPUT_NEXT_SPACE : KX_INPUT_PREV_SPACE));
    relay->last_space_switch_ms = now;
    return;
  }
  kx_local_input_event event = make(KX_INPUT_SCROLL);
  event.scroll_x = e.scrollX;
  event.scroll_y = e.scrollY;
  out->events.push_back(event);
}

}  // namespace

void kx_input_relay_event(kx_input_relay* relay, const InputEvent& e, std::uint64_t now_ms, const kx_relay_edges& edges,
                          bool forward, kx_relay_output* out) {
  const bool is_key = e.kind == InputEvent::Kind::keyDown || e.kind == InputEvent::Kind::keyUp;
  if (is_key && own_desktop_combo(e)) {
    if (e.kind == InputEvent::Kind::keyDown) out->own_desktop_toggle = true;
    return;
  }
  if (!forward) return;
  switch (e.kind) {
    case InputEvent::Kind::keyDown:
    case InputEvent::Kind::keyUp: on_key(relay, e, out); return;
    case InputEvent::Kind::buttonDown:
    case InputEvent::Kind::buttonUp: on_button(relay, e, now_ms, out); return;
    case InputEvent::Kind::motion: on_motion(relay, e, now_ms, edges, out); return;
    case InputEvent::Kind::scroll: on_scroll(relay, e, now_ms, out); return;
  }
}

void kx_input_relay_sync_modifiers(kx_input_relay* relay, const bool held[KX_MOD_COUNT],
                                   std::vector<kx_local_input_event>* out) {
  for (int i = 0; i < KX_MOD_COUNT; ++i) {
    if (relay->modifiers_sent[i] == held[i]) continue;
    relay->modifiers_sent[i] = held[i];
    out->push_back(key(held[i] ? KX_INPUT_KEY_DOWN : KX_INPUT_KEY_UP, kModifierKeyCodes[i]));
  }
}

void kx_input_relay_release_modifiers(kx_input_relay* relay, std::vector<kx_local_input_event>* out) {
  bool held[KX_MOD_COUNT] = {false, false, false, false, relay->modifiers_sent[KX_MOD_CAPS]};
  kx_input_relay_sync_modifiers(relay, held, out);
}

void kx_input_relay_reset(kx_input_relay* relay) { *relay = kx_input_relay{}; }
