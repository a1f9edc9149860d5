#pragma once
// In-memory display: a display is only pretended, and none is online; every request is recorded.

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
  void endCaptureActivity() override { ++captureActivityEnds; }
  std::uint32_t mainDisplayID() const override { return 0; }
  std::optional<qv::display::DisplayMode> displayMode(std::uint32_t) const override { return std::nullopt; }
  std::optional<qv::display::Rect> displayRootRect(std::uint32_t) const override { return std::nullopt; }
  bool createVirtualDisplay(const KXMonitorDisplayProfile& profile, double, std::optional<KXVirtualDisplayModeSize>,
                            const KXVirtualDisplayIdentity&, const std::string&) override {
    ++creations;
    displayID = 1;
    displayName = profile.receiverName;
    return true;
  }
  bool configureDesktopMirror(std::uint32_t) override { return false; }
  KXExtendedDesktopResult configureExtendedDesktop(const KXExtendedDesktopRequest&) override { return {}; }
  void setReconfigurationHandler(ReconfigurationHandler handler) override {
    reconfigurationHandler = std::move(handler);
  }

  std::uint32_t displayID = 0;
  std::string displayName;
  bool mirrors = false;
  std::vector<std::uint32_t> onlineIDs;
  int destroys = 0;
  int captureActivityEnds = 0;
  int creations = 0;
  ReconfigurationHandler reconfigurationHandler;
};
