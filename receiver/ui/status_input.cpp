#include "receiver/ui/status_input.h"

#include <SDL.h>

#include <cstring>

#include "receiver/ui/status_layout.h"
#include "receiver/ui/status_state.h"

namespace {

constexpr Uint16 kCommandKeys = KMOD_CTRL | KMOD_ALT | KMOD_GUI;

int keypad_digit(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_0: return 0;
    case SDLK_KP_1: return 1;
    case SDLK_KP_2: return 2;
    case SDLK_KP_3: return 3;
    case SDLK_KP_4: return 4;
    case SDLK_KP_5: return 5;
    case SDLK_KP_6: return 6;
    case SDLK_KP_7: return 7;
    case SDLK_KP_8: return 8;
    case SDLK_KP_9: return 9;
    default: return key >= SDLK_0 && key <= SDLK_9 ? static_cast<int>(key - SDLK_0) : -1;
  }
}

// Linux habit: Ctrl+V pastes.
bool is_paste(const SDL_Keysym& k) { return k.sym == SDLK_v && (k.mod & KMOD_CTRL) != 0; }

void append_digit(kx_status* st, int digit) {
  const char text[2] = {static_cast<char>('0' + digit), '\0'};
  kx_status_append_pin_digits(st, text);
}

void paste_clipboard(kx_status* st) {
  char* text = SDL_GetClipboardText();
  kx_status_append_pin_digits(st, text);
  SDL_free(text);
}

void close_list(kx_status* st) {
  st->list_open = false;
  st->hovered_row = -1;
}

std::uint32_t key_in_pin_field(kx_status* st, const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  if (k.sym == SDLK_BACKSPACE) {
    const std::size_t n = std::strlen(st->pin);
    if (n > 0) st->pin[n - 1] = '\0';
    return 0;
  }
  if (is_paste(k)) {
    paste_clipboard(st);
    return 0;
  }
  if (e.repeat == 0 && k.sym == SDLK_TAB) {
    st->pin_focus = false;
    return KX_ACTION_NEXT_SENDER;
  }
  if (e.repeat == 0 && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER)) {
    st->pin_focus = false;
    close_list(st);
    return KX_ACTION_CONNECT;
  }
  if ((k.mod & kCommandKeys) != 0) return 0;
  const int digit = keypad_digit(k.sym);
  if (digit >= 0) append_digit(st, digit);
  return 0;
}

std::uint32_t key_on_screen(kx_status* st, const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  const bool plain = (k.mod & kCommandKeys) == 0;
  if (k.sym == SDLK_l && plain) return KX_ACTION_CYCLE_LANGUAGE;
  if (e.repeat == 0 && (k.sym == SDLK_TAB || k.sym == SDLK_DOWN)) return KX_ACTION_NEXT_SENDER;
  if (e.repeat == 0 && k.sym == SDLK_UP) return KX_ACTION_PREVIOUS_SENDER;
  if (e.repeat == 0 && plain && (k.sym == SDLK_RETURN || k.sym == SDLK_SPACE || k.sym == SDLK_KP_ENTER)) {
    close_list(st);
    return KX_ACTION_CONNECT;
  }
  if (kx_status_pin_field_shown(st) == 0) return 0;
  const int digit = keypad_digit(k.sym);
  if (is_paste(k) || (plain && digit >= 0)) {
    st->pin_focus = true;
    close_list(st);
    if (digit >= 0 && plain) append_digit(st, digit);
    else paste_clipboard(st);
  }
  return 0;
}

std::uint32_t key_down(kx_status* st, const SDL_KeyboardEvent& e) {
  if (e.keysym.sym == SDLK_ESCAPE) {
    if (st->list_open) close_list(st);
    else if (st->pin_focus) st->pin_focus = false;
    else return KX_ACTION_QUIT;
    return 0;
  }
  if (kx_status_pin_field_shown(st) != 0 && st->pin_focus) return key_in_pin_field(st, e);
  return key_on_screen(st, e);
}

std::uint32_t click_elsewhere(kx_status* st, kx_status_target target) {
  if (target == kx_status_target::start) {
    st->pin_focus = false;
    return KX_ACTION_CONNECT;
  }
  st->pin_focus = target == kx_status_target::pin;
  return 0;
}

std::uint32_t left_click(kx_status* st, const kx_status_layout& l, double x, double y) {
  const kx_status_target target = kx_status_layout_target(l, x, y);
  if (st->list_open) {
    const int row = kx_status_layout_list_row(l, x, y);
    if (row >= 0) {
      close_list(st);
      st->pin_focus = false;
      st->selected_to_take = row < st->count ? row : -1;
      return KX_ACTION_TAKE_PICKED_SENDER;
    }
    close_list(st);
    return click_elsewhere(st, target);
  }
  if (target == kx_status_target::picker) {
    st->list_open = true;
    st->hovered_row = -1;
    st->pin_focus = false;
    return 0;
  }
  return click_elsewhere(st, target);
}

void motion(kx_status* st, const kx_status_layout& l, bool known, double x, double y) {
  const kx_status_target target = known ? kx_status_layout_target(l, x, y) : kx_status_target::none;
  st->start_hover = target == kx_status_target::start;
  st->picker_hover = target == kx_status_target::picker;
  st->pin_hover = target == kx_status_target::pin;
  st->hovered_row = known && st->list_open ? kx_status_layout_list_row(l, x, y) : -1;
}

std::uint32_t mouse(kx_status* st, const SDL_Event& e, const kx_status_geometry& g) {
  const kx_status_layout l =
      kx_status_layout_compute(g.output_width, g.output_height, kx_status_pin_field_shown(st) != 0, st->count);
  const bool button = e.type == SDL_MOUSEBUTTONDOWN;
  const double px = button ? e.button.x : e.motion.x;
  const double py = button ? e.button.y : e.motion.y;
  double x = 0;
  double y = 0;
  const bool known = kx_status_layout_map(l, g.window_width, g.window_height, g.output_width, g.output_height, px, py, &x, &y);
  if (!button) {
    motion(st, l, known, x, y);
    return 0;
  }
  if (!known || e.button.button != SDL_BUTTON_LEFT) return 0;
  return left_click(st, l, x, y);
}

}  // namespace

std::uint32_t kx_status_input_handle(kx_status* st, const SDL_Event& event, kx_status_view view, bool intercept,
                                     const kx_status_geometry& geometry) {
  if (event.type == SDL_QUIT) return KX_ACTION_QUIT;
  if (view != kx_status_view::status) {
    if (event.type != SDL_KEYDOWN || intercept) return 0;
    if (event.key.keysym.sym == SDLK_ESCAPE) return KX_ACTION_QUIT;
    return event.key.keysym.sym == SDLK_l ? KX_ACTION_CYCLE_LANGUAGE : 0;
  }
  if (intercept) return 0;
  if (event.type == SDL_KEYDOWN) return key_down(st, event.key);
  if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEMOTION) return mouse(st, event, geometry);
  return 0;
}
