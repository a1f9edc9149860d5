#include "receiver/menu/power.h"

#include <cstdio>

#include "receiver/menu/privacy_prefs.h"

namespace {

void release_both(kx_power_context& s) {
  if (s.display_id != 0) {
    s.backend.release_display(s.backend.arg, s.display_id);
    s.display_id = 0;
    std::fprintf(stderr, "[power] display sleep inhibition released\n");
  }
  if (s.system_id != 0) {
    s.backend.release_system(s.backend.arg, s.system_id);
    s.system_id = 0;
  }
}

}  // namespace

void kx_receiver_set_power_backend(kx_power_context* power, const kx_power_backend& backend) {
  kx_power_context& s = *power;
  release_both(s);
  s.backend = backend;
}

void kx_receiver_set_session_awake(kx_power_context* power, bool connected) {
  kx_power_context& s = *power;
  s.session_connected = connected;
  if (connected) s.backend.declare_activity(s.backend.arg);
  kx_receiver_sync_power_assertions(power);
}

void kx_receiver_sync_power_assertions(kx_power_context* power) {
  kx_power_context& s = *power;
  if (!s.session_connected && !kx_receiver_keep_awake_while_idle()) {
    release_both(s);
    return;
  }
  if (s.display_id == 0) {
    s.display_id = s.backend.hold_display(s.backend.arg);
    if (s.display_id != 0) std::fprintf(stderr, "[power] display sleep & auto-lock inhibited (id=%u)\n", s.display_id);
  }
  if (s.system_id == 0) s.system_id = s.backend.hold_system(s.backend.arg);
}

void kx_receiver_release_power_assertions(kx_power_context* power) {
  kx_power_context& s = *power;
  s.session_connected = false;
  release_both(s);
}

bool kx_receiver_display_assertion_held(const kx_power_context* power) { return power->display_id != 0; }
bool kx_receiver_system_assertion_held(const kx_power_context* power) { return power->system_id != 0; }
