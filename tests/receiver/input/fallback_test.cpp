// The window fallback: SDL events to queued input events.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "receiver/input/input_fallback.h"

namespace {

SDL_Event key(Uint32 type, SDL_Scancode code, Uint16 mod, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

SDL_Event motion(int x, int xrel, Uint32 t, Uint32 state = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.xrel = xrel;
  e.motion.yrel = 1;
  e.motion.timestamp = t;
  e.motion.state = state;
  return e;
}

std::vector<kx_local_input_event> drain(kx_input_fallback* fb) {
  std::vector<kx_local_input_event> out;
  kx_local_input_event e;
  while (kx_input_queue_pop(&fb->queue, &e) == 1) out.push_back(e);
  return out;
}

std::vector<std::uint32_t> kinds(const std::vector<kx_local_input_event>& events) {
  std::vector<std::uint32_t> out;
  for (const auto& e : events) out.push_back(e.kind);
  return out;
}

TEST(InputFallback, KeysAndHotKeys) {
  kx_input_fallback fb;
  const Uint16 ctrl_gui = KMOD_LCTRL | KMOD_LGUI;
  for (const SDL_Event& e : {key(SDL_KEYDOWN, SDL_SCANCODE_A, 0), key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 1),
                             key(SDL_KEYUP, SDL_SCANCODE_A, 0), key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, ctrl_gui),
                             key(SDL_KEYUP, SDL_SCANCODE_RIGHT, ctrl_gui), key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, ctrl_gui),
                             key(SDL_KEYDOWN, SDL_SCANCODE_K, ctrl_gui | KMOD_LALT),
                             key(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, 0)})
    kx_input_fallback_event(&fb, e, 800);
  const auto events = drain(&fb);
  EXPECT_EQ(kinds(events), (std::vector<std::uint32_t>{KX_INPUT_KEY_DOWN, KX_INPUT_KEY_UP, KX_INPUT_NEXT_TARGET,
                                                       KX_INPUT_PREV_TARGET, KX_INPUT_DEACTIVATE}));
  EXPECT_EQ(events[0].key_code, 0);
}

TEST(InputFallback, WindowEdgesSwitchTheTargetOncePerInterval) {
  kx_input_fallback fb;
  kx_input_fallback_event(&fb, motion(1, -3, 1000), 800);
  kx_input_fallback_event(&fb, motion(0, -3, 1300), 800);
  kx_input_fallback_event(&fb, motion(798, 4, 1451), 800);
  kx_input_fallback_event(&fb, motion(400, 2, 1500, SDL_BUTTON_LMASK), 800);
  const auto events = drain(&fb);
  EXPECT_EQ(kinds(events), (std::vector<std::uint32_t>{KX_INPUT_PREV_TARGET, KX_INPUT_MOVE, KX_INPUT_NEXT_TARGET,
                                                       KX_INPUT_LEFT_DRAG}));
  EXPECT_EQ(events[1].dx, -3);
}

TEST(InputFallback, HorizontalWheelAddsUpToASpaceSwitch) {
  kx_input_fallback fb;
  auto wheel = [&](float x, float y, Uint32 t) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.x = static_cast<Sint32>(x);
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.timestamp = t;
    kx_input_fallback_event(&fb, e, 800);
  };
  wheel(0, 2, 1000);     // vertical: a scroll
  wheel(-3, 0, 2000);    // horizontal (to the left): adds up
  wheel(-3, 0, 2100);    // 6 in all: the next Space
  wheel(-5, 0, 2200);    // within 450 ms of the switch: adds up only
  const auto events = drain(&fb);
  EXPECT_EQ(kinds(events), (std::vector<std::uint32_t>{KX_INPUT_SCROLL, KX_INPUT_NEXT_SPACE}));
  EXPECT_EQ(events[0].scroll_y, 2);
}

}  // namespace
