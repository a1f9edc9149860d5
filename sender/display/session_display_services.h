#pragma once
// What a session's link asks of its display facet: the virtual display that stands for the receiver's
// panel, the stored desktop arrangement and the capture activity. One per session, main thread only. The
// display subsystem implements it; until it does, the in-memory display below stands in.

#include <cstdint>
#include <string>
#include <vector>

class KXSessionDisplayServices {
 public:
  virtual ~KXSessionDisplayServices() = default;

  // The virtual display's ID, 0 while none exists, and its name, empty while none exists.
  virtual std::uint32_t virtualDisplayID() const = 0;
  virtual std::string virtualDisplayName() const = 0;
  // Whether the display mirrors another display.
  virtual bool displayMirrorsAnother(std::uint32_t displayID) const = 0;
  // The IDs of all online displays in the system's order; empty when they cannot be read.
  virtual std::vector<std::uint32_t> onlineDisplayIDs() const = 0;
  // Drops the virtual display; harmless when none exists.
  virtual void destroyVirtualDisplay() = 0;
  // Stores where the extended virtual display sits, for the current receiver; nothing otherwise.
  virtual void persistExtendedDisplayArrangementIfNeeded() = 0;
  // Releases the display-wake assertion and the streaming activity, when held.
  virtual void endCaptureActivity() = 0;
};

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
