#pragma once
// The stored choice of whether the status-bar icon is shown: a stored Boolean as it is, anything else
// (nothing, a string, a number) shows the icon.

#include "platform/defaults/defaults.h"
#include "sender/service/service_settings.h"

class KXMenuBarIconPreference {
 public:
  KXMenuBarIconPreference() = delete;

  static bool load(const qv::defaults::Domain& defaults) {
    return defaults.boolean(kx_settings_keys::kShowsMenuBarIcon).value_or(true);
  }
};
