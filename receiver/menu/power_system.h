#pragma once
// The system's power backend: the desktop's idle inhibitor with the X server's blanking suspended for
// the display, logind's idle:sleep block for the system, the screen saver's user activity.

#include "receiver/menu/power.h"

kx_power_backend kx_power_system_backend();
