#pragma once
// The modes a HiDPI virtual display offers besides its own: the ladder sizes that fit the panel at twice
// their size and share its aspect.

#include <vector>

#include "sender/model/capture_types.h"

namespace KXVirtualDisplayModeLadder {

// Starts with `primary`; never empty.
std::vector<KXVirtualDisplayModeSize> modes(const KXVirtualDisplayModeSize& primary, int panelWidth, int panelHeight);

}  // namespace KXVirtualDisplayModeLadder
