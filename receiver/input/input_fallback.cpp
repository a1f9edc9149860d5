#include "receiver/input/input_fallback.h"

#include <SDL.h>

#include <cmath>

#include "receiver/input/mac_keycode.h"

namespace {

kx_local_input_event make(std::uint32_t kind) {
  kx_local_input_event e;
  e.kind = kind;
  return e;
}

void push(kx_input_fallback* fb, const kx_local_input_event& e) { kx_input_queue_push(&fb->queue, e); }

bool since(bool happened, std::uint32_t last, std::uint32_t now, std::uint32_t interval) {
  return !happened || now - last > interval;
}

std::uint32_t hot_key_kind(const SDL_KeyboardEvent& k) {
  const bool command = (k.keysym.mod & KMOD_GUI) != 0;
  const bool control = (k.keysym.mod & KMOD_CTRL) != 0;
  const bool option = (k.keysym.mod & KMOD_ALT) != 0;
  if (command && control && option && k.keysym.scancode == SDL_SCANCODE_K) return KX_INPUT_DEACTIVATE;
  if (command && control && k.keysym.scancode == SDL_SCANCODE_RIGHT) return KX_INPUT_NEXT_TARGET;
  if (command && control && k.keysym.scancode == SDL_SCANCODE_LEFT) return KX_INPUT_PREV_TARGET;
  return 0;
}

void on_key(kx_input_fallback* fb, const SDL_KeyboardEvent& k) {
  const bool down = k.type == SDL_KEYDOWN;
  if (down && k.repeat != 0) return;
  const std::uint32_t hot = hot_key_kind(k);
  if (hot != 0) {
    if (down) push(fb, make(hot));
    return;
  }
  const std::uint16_t code = kx_mac_keycode_for_sdl_scancode(k.keysym.scancode);
  if (code == KX_NO_MAC_KEY) return;
  kx_local_input_event e = make(down ? KX_INPUT_KEY_DOWN : KX_INPUT_KEY_UP);
  e.key_code = code;
  push(fb, e);
}

void on_motion(kx_input_fallback* fb, const SDL_MouseMotionEvent& m, int window_width) {
  const std::uint32_t now = m.timestamp;
  if (m.x < 3 && m.xrel < 0 && since(fb->edge_switched, fb->last_edge_ms, now, KX_FALLBACK_EDGE_INTERVAL_MS)) {
    push(fb, make(KX_INPUT_PREV_TARGET));
    fb->last_edge_ms = now;
    fb->edge_switched = true;
    return;
  }
  if (m.x >= window_width - 2 && m.xrel > 0 &&
      since(fb->edge_switched, fb->last_edge_ms, now, KX_FALLBACK_EDGE_INTERVAL_MS)) {
    push(fb, make(KX_INPUT_NEXT_TARGET));
    fb->last_edge_ms = now;
    fb->edge_switched = true;
    return;
  }
  std::uint32_t kind = KX_INPUT_MOVE;
  if ((m.state & SDL_BUTTON_LMASK) != 0) {
    kind = KX_INPUT_LEFT_DRAG;
  } else if ((m.state & SDL_BUTTON_RMASK) != 0) {
    kind = KX_INPUT_RIGHT_DRAG;
  } else if ((m.state & SDL_BUTTON_MMASK) != 0) {
    kind = KX_INPUT_OTHER_DRAG;
  }
  kx_local_input_event e = make(kind);
  e.dx = m.xrel;
  e.dy = m.yrel;
  push(fb, e);
}

void on_button(kx_input_fallback* fb, const SDL_MouseButtonEvent& b) {
  const bool down = b.type == SDL_MOUSEBUTTONDOWN;
  std::uint32_t kind = down ? KX_INPUT_OTHER_DOWN : KX_INPUT_OTHER_UP;
  if (b.button == SDL_BUTTON_LEFT) kind = down ? KX_INPUT_LEFT_DOWN : KX_INPUT_LEFT_UP;
  if (b.button == SDL_BUTTON_RIGHT) kind = down ? KX_INPUT_RIGHT_DOWN : KX_INPUT_RIGHT_UP;
  kx_local_input_event e = make(kind);
  e.click_count = b.clicks;
  push(fb, e);
}

void space_switch(kx_input_fallback* fb, float horizontal, std::uint32_t now) {
  push(fb, make(horizontal > 0 ? KX_INPUT_NEXT_SPACE : KX_INPUT_PREV_SPACE));
  fb->last_space_ms = now;
  fb->space_switched = true;
  fb->wheel_sum = 0;
}

void on_wheel(kx_input_fallback* fb, const SDL_MouseWheelEvent& w) {
  const std::uint32_t now = w.timestamp;
  // Mac line deltas: positive vertical scrolls up, positive horizontal scrolls left.
  const int flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
  const float horizontal = -w.preciseX * static_cast<float>(flip);
  const float vertical = w.preciseY * static_cast<float>(flip);
  const bool option = (SDL_GetModState() & KMOD_ALT) != 0;
  if (option && std::fabs(vertical) < std::fabs(horizontal) &&
      since(fb->space_switched, fb->last_space_ms, now, KX_FALLBACK_SPACE_INTERVAL_MS)) {
    space_switch(fb, horizontal, now);
    return;
  }
  const bool stale = now - fb->last_wheel_ms > KX_FALLBACK_WHEEL_RESET_MS;
  if (2 * std::fabs(vertical) >= std::fabs(horizontal)) {
    if (stale) fb->wheel_sum = 0;
    kx_local_input_event e = make(KX_INPUT_SCROLL);
    e.scroll_x = -w.x * flip;
    e.scroll_y = w.y * flip;
    push(fb, e);
    return;
  }
  if (stale) fb->wheel_sum = 0;
  fb->wheel_sum += horizontal;
  fb->last_wheel_ms = now;
  if (std::fabs(fb->wheel_sum) >= KX_FALLBACK_WHEEL_SWITCH &&
      since(fb->space_switched, fb->last_space_ms, now, KX_FALLBACK_WHEEL_SWITCH_INTERVAL_MS))
    space_switch(fb, fb->wheel_sum, now);
}

}  // namespace

void kx_input_fallback_event(kx_input_fallback* fb, const SDL_Event& event, int window_width) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: on_key(fb, event.key); break;
    case SDL_MOUSEMOTION: on_motion(fb, event.motion, window_width); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: on_button(fb, event.button); break;
    case SDL_MOUSEWHEEL: on_wheel(fb, event.wheel); break;
    default: break;
  }
}
