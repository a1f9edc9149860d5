#include "receiver/desktop/own_desktop.h"

#include <poll.h>

#include "receiver/log/log.h"

namespace {

using qv::input::HotKey;
using qv::input::InputError;

constexpr qv::input::MacKeyCode kKeyF2 = 120;

void add_hot_key(kx_own_desktop_triggers* t, int slot, const HotKey& key, const char* source) {
  qv::input::HotKeyId id = 0;
  const InputError e =
      t->hot_keys->add(key, [t, source] { kx_own_desktop_fire(t, -1, source, t->now_ms); }, &id);
  if (e != InputError::none) {
    kx_log_error(KX_LOG_OWN_DESKTOP, "cmd-F2 hot key unavailable (status=%d)", static_cast<int>(e));
    return;
  }
  t->hot_key_ids[slot] = id;
}

void arm(kx_own_desktop_triggers* t) {
  if (t->hot_keys == nullptr) {
    InputError e = InputError::none;
    t->hot_keys = qv::input::HotKeys::open("", &e);
    if (t->hot_keys == nullptr) {
      kx_log_error(KX_LOG_OWN_DESKTOP, "cmd-F2 hot key unavailable (status=%d)", static_cast<int>(e));
      return;
    }
  }
  add_hot_key(t, 0, HotKey{kKeyF2, qv::input::kModifierCommand}, "hotkey");
  add_hot_key(t, 1, HotKey{qv::input::SystemKey::brightnessUp, qv::input::kModifierCommand}, "brightness-key-global");
}

void disarm(kx_own_desktop_triggers* t) {
  for (auto& id : t->hot_key_ids) {
    if (id != 0 && t->hot_keys != nullptr) t->hot_keys->remove(id);
    id = 0;
  }
}

}  // namespace

void kx_own_desktop_set_state(kx_own_desktop_triggers* t, bool armed, bool own) {
  t->own = own;
  if (armed == t->armed) return;
  t->armed = armed;
  if (armed) {
    arm(t);
  } else {
    disarm(t);
  }
}

bool kx_own_desktop_fire(kx_own_desktop_triggers* t, int state, const char* source, std::uint64_t now_ms) {
  if (state < 0) {
    if (!t->armed) return false;
    const bool recent = t->toggled && now_ms >= t->last_toggle_ms && now_ms - t->last_toggle_ms < KX_OWN_DESKTOP_DEBOUNCE_MS;
    if (recent) return false;
    t->toggled = true;
    t->last_toggle_ms = now_ms;
  }
  t->pending.push_back({state, source});
  return true;
}

void kx_own_desktop_serve(kx_own_desktop_triggers* t, std::uint64_t now_ms) {
  t->now_ms = now_ms;
  if (t->hot_keys == nullptr) return;
  pollfd p{t->hot_keys->fileDescriptor(), POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (t->hot_keys->dispatch() == InputError::displayUnavailable) {
    kx_log_notice(KX_LOG_OWN_DESKTOP, "the display went away; hot keys off");
    t->hot_key_ids[0] = t->hot_key_ids[1] = 0;
    t->hot_keys.reset();
  }
}

bool kx_own_desktop_take(kx_own_desktop_triggers* t, kx_own_desktop_request* out) {
  if (t->pending.empty()) return false;
  *out = t->pending.front();
  t->pending.pop_front();
  return true;
}
