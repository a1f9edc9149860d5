#pragma once
// The desktop's idle inhibitor, org.freedesktop.ScreenSaver on the session bus.

#include <cstdint>
#include <string>

namespace qv::power {

// A cookie for UnInhibit, or 0 when no bus or no inhibitor answered.
std::uint32_t inhibitIdle(const std::string& application, const std::string& reason);
void uninhibitIdle(std::uint32_t cookie);

}  // namespace qv::power
