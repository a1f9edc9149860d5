#pragma once
// The own-desktop triggers: Super+F2 and Super+brightness-up as system-wide hot keys while a session runs
// (armed), the toggle debounce, and the requests they make, queued for the main loop.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/input/hot_keys.h"

inline constexpr std::uint64_t KX_OWN_DESKTOP_DEBOUNCE_MS = 350;

struct kx_own_desktop_request {
  int state;           // 1 show, 0 leave, negative toggle
  const char* source;  // a fixed text: "hotkey", "brightness-key", "input-tap", "app-hidden", ...
};

struct kx_own_desktop_triggers {
  bool armed = false;
  bool own = false;
  bool toggled = false;  // a toggle was accepted before
  std::uint64_t last_toggle_ms = 0;
  std::deque<kx_own_desktop_request> pending;
  std::unique_ptr<qv::input::HotKeys> hot_keys;
  qv::input::HotKeyId hot_key_ids[2] = {};
  std::uint64_t now_ms = 0;  // the loop's time, for presses the hot keys report
};

// Arms or disarms the hot keys (a combination another client holds is reported and skipped).
void kx_own_desktop_set_state(kx_own_desktop_triggers* t, bool armed, bool own);
// Queues a request. A toggle needs the armed state and is dropped within 350 ms of the last accepted one
// (a clock that went back does not count as recent). True when queued.
bool kx_own_desktop_fire(kx_own_desktop_triggers* t, int state, const char* source, std::uint64_t now_ms);
// Runs the hot-key presses that arrived.
void kx_own_desktop_serve(kx_own_desktop_triggers* t, std::uint64_t now_ms);
// The oldest queued request; false when none.
bool kx_own_desktop_take(kx_own_desktop_triggers* t, kx_own_desktop_request* out);
