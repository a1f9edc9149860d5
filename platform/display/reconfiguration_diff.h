#pragma once
// Turns two views of the desktop into the reconfiguration reports that lead from one to the other.

#include <utility>
#include <vector>

#include "platform/display/display_types.h"

namespace qv::display {

// One begin report per changed display, then one summary per changed display; empty when nothing changed.
std::vector<std::pair<DisplayID, ChangeFlags>> diffDesktops(const std::vector<DisplayInfo>& before,
                                                            const std::vector<DisplayInfo>& after);

}  // namespace qv::display
