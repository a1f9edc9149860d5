#pragma once
// Whether this desktop lets us capture the screen: the X display must open and offer shared-memory
// grabs, cursor images and damage reports.

#include <string>

namespace qv::privacy {

struct ScreenCaptureAccess {
  bool displayOpens = false;
  bool sharedMemory = false;  // MIT-SHM
  bool cursorImages = false;  // XFIXES
  bool damage = false;        // DAMAGE
  bool granted() const { return displayOpens && sharedMemory && cursorImages && damage; }
};

// Checks `display` (empty: $DISPLAY). Everything false when it does not open.
ScreenCaptureAccess checkScreenCaptureAccess(const std::string& display = {});

}  // namespace qv::privacy
