#pragma once
// Blocking idle and system sleep through logind (Inhibit "idle:sleep", mode "block") and declaring user
// activity to the desktop's screen saver.

#include <string>

namespace qv::power {

// The inhibitor's descriptor (closing it releases the inhibitor), or -1 when no logind answered.
int inhibitIdleSleep(const std::string& who, const std::string& why);

// org.freedesktop.ScreenSaver.SimulateUserActivity on the session bus; false when no screen saver
// answered.
bool simulateUserActivity();

}  // namespace qv::power
