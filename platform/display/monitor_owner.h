#pragma once
// Our RandR monitors are named after the process that made them ("QV-<pid>-<display>-g<generation>"), so
// that monitors left by a process that ended without removing them can be told from a running one's.

#include <cstdint>
#include <string>

#include "platform/display/display_types.h"

namespace qv::display {

// The name of this process's monitor for one display in one generation.
std::string ownMonitorName(DisplayID id, std::uint32_t generation);

// True for a monitor of ours whose process no longer runs as this user; false for any other name.
bool isLeftoverMonitorName(const std::string& name);

}  // namespace qv::display
