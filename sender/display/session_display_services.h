#pragma once
// What a session's link asks of its display facet: the virtual display that stands for the receiver's
// panel, the stored desktop arrangement and the capture activity. One per session, main thread only. The
// display subsystem implements it.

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
