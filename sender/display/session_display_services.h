#pragma once
// What a session asks of its display facet: the virtual display that stands for the receiver's panel,
// the displays around it, the extended and mirror configuration, the stored desktop arrangement and the
// capture activity. One per session, main thread only. The display subsystem implements it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/display_server.h"
#include "platform/display/display_types.h"
#include "sender/model/capture_display.h"
#include "sender/display/desktop_configuration.h"
#include "sender/display/virtual_display_identity.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/model/capture_types.h"

class KXSessionDisplayServices {
 public:
  // A display reconfiguration report (display ID, change flags), delivered on the main thread.
  using ReconfigurationHandler = std::function<void(std::uint32_t, std::uint32_t)>;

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
  // Releases the display-wake assertion and the streaming activity, when held.
  virtual void endCaptureActivity() = 0;

  // The main display, 0 when there is none.
  virtual std::uint32_t mainDisplayID() const = 0;
  // A display's current mode; none for a display that is not online.
  virtual std::optional<qv::display::DisplayMode> displayMode(std::uint32_t displayID) const = 0;
  // Where a display's picture lies on the screen a grab reads (root pixels); none when not online.
  virtual std::optional<qv::display::Rect> displayRootRect(std::uint32_t displayID) const = 0;
  // Replaces any virtual display by one shaped after `profile`; true when one exists afterwards.
  virtual bool createVirtualDisplay(const KXMonitorDisplayProfile& profile, double refreshRate,
                                    std::optional<KXVirtualDisplayModeSize> modeOverride,
                                    const KXVirtualDisplayIdentity& identity, const std::string& receiverKey) = 0;
  // Both block for at most about 2 s, keeping the main loop running.
  virtual bool configureDesktopMirror(std::uint32_t displayID) = 0;
  virtual KXExtendedDesktopResult configureExtendedDesktop(const KXExtendedDesktopRequest& request) = 0;
  // Whether the virtual display already stands where configureExtendedDesktop would put it; false for a
  // facet that cannot tell.
  virtual bool extendedDesktopInPlace(const KXExtendedDesktopRequest&) const { return false; }
  // Reports go to `handler` until the services are destroyed; an empty handler stops them.
  virtual void setReconfigurationHandler(ReconfigurationHandler handler) = 0;

  // The display server the session arranges its displays on; none for a facet without one, which then
  // shows no arrangement and changes none.
  virtual qv::display::DisplayServer* displayServer() { return nullptr; }
  // How the virtual display was described to the system; empty while none exists.
  virtual std::string virtualDisplayIdentityDescription() const { return {}; }
};
