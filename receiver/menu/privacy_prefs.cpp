#include "receiver/menu/privacy_prefs.h"

#include "platform/defaults/defaults.h"

namespace {

constexpr const char* kDomain = "com.quorvastine.receiver";

bool read_pref(const char* key) { return qv::defaults::Domain(kDomain).boolValue(key, true); }

}  // namespace

int kx_privacy_prefs_allow_camera_mic() { return read_pref(KX_PREF_ALLOW_CAMERA_MIC) ? 1 : 0; }

int kx_privacy_prefs_keep_awake_while_idle() { return read_pref(KX_PREF_PREVENT_SLEEP) ? 1 : 0; }

int kx_privacy_prefs_store(const char* key, bool value) {
  qv::defaults::Domain domain(kDomain);
  return domain.set(key, value) ? 0 : -1;
}
