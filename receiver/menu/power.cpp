#include "receiver/menu/power.h"

#include "receiver/log/log.h"
#include "receiver/menu/power_system.h"
#include "receiver/menu/privacy_prefs.h"

namespace {

struct power_state {
  bool session_connected = false;
  std::uint32_t display_id = 0;
  std::uint32_t system_id = 0;
  kx_power_backend backend = kx_power_system_backend();
};

power_state& state() {
  static power_state s;
  return s;
}

void release_both(power_state& s) {
  if (s.display_id != 0) {
    s.backend.release_display(s.backend.arg, s.display_id);
    s.display_id = 0;
    kx_log_notice(KX_LOG_POWER, "display sleep inhibition released");
  }
  if (s.system_id != 0) {
    s.backend.release_system(s.backend.arg, s.system_id);
    s.system_id = 0;
  }
}

}  // namespace

void kx_power_set_backend(const kx_power_backend& backend) {
  power_state& s = state();
  release_both(s);
  s.backend = backend;
}

void kx_power_set_session_awake(bool connected) {
  power_state& s = state();
  s.session_connected = connected;
  if (connected) s.backend.declare_activity(s.backend.arg);
  kx_power_sync_assertions();
}

void kx_power_sync_assertions() {
  power_state& s = state();
  if (!s.session_connected && !kx_privacy_prefs_keep_awake_while_idle()) {
    release_both(s);
    return;
  }
  if (s.display_id == 0) {
    s.display_id = s.backend.hold_display(s.backend.arg);
    if (s.display_id != 0) kx_log_notice(KX_LOG_POWER, "display sleep & auto-lock inhibited (id=%u)", s.display_id);
  }
  if (s.system_id == 0) s.system_id = s.backend.hold_system(s.backend.arg);
}

void kx_power_release_assertions() {
  power_state& s = state();
  s.session_connected = false;
  release_both(s);
}

bool kx_power_display_assertion_held() { return state().display_id != 0; }
bool kx_power_system_assertion_held() { return state().system_id != 0; }
