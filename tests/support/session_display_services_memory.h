#pragma once
// In-memory display: no display is made; every request is recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "sender/display/session_display_services.h"

class KXMemoryDisplayServices final : public KXSessionDisplayServices {
 public:
  std::uint32_t virtualDisplayID() const override { return displayID; }
  std::string virtualDisplayName() const override { return displayName; }
  bool displayMirrorsAnother(std::uint32_t) const override { return mirrors; }
  std::vector<std::uint32_t> onlineDisplayIDs() const override { return onlineIDs; }
  void destroyVirtualDisplay() override {
    displayID = 0;
    displayName.clear();
    ++destroys;
  }
  void persistExtendedDisplayArrangementIfNeeded() override { ++arrangementSaves; }
  void endCaptureActivity() override { ++captureActivityEnds; }

  std::uint32_t displayID = 0;
  std::string displayName;
  bool mirrors = false;
  std::vector<std::uint32_t> onlineIDs;
  int destroys = 0;
  int arrangementSaves = 0;
  int captureActivityEnds = 0;
};
