#pragma once
// The menu room of the receiver context: the power assertions and the status-bar menu.

#include "receiver/menu/power.h"
#include "receiver/menu/privacy_menu.h"

struct kx_menu_context {
  kx_power_context power;
  kx_privacy_menu* privacy_menu = nullptr;  // from start-up to shut-down
};
