#pragma once
// The system's power backend: the desktop's idle inhibitor with the X server's blanking suspended for
// the display, logind's idle:sleep block for the system, the screen saver's user activity.

#include "receiver/menu/power.h"

// Makes the system's backend the power room's (releasing what the old one holds).
void kx_power_use_system_backend(kx_power_context* power);
