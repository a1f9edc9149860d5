#pragma once
// The display server on X11: every RandR monitor of one X screen is a display; our virtual displays are
// monitors of our own on the same root, which grows to hold them (never past the server's maximum). A
// monitor cannot change shape under its name without listeners missing it, so a resize or move adds the
// monitor under a new generation name and then deletes the old one; the display ID stays. Monitors are
// re-read on every root ConfigureNotify, on an event thread of its own. A server that went away is dialled
// again on the next call; a new one starts without our monitors, and without those a crashed process left.

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/display/desktop_model.h"
#include "platform/display/display_server.h"
#include "platform/display/x11_randr.h"
#include "platform/x11/connection.h"
#include "platform/x11/event_thread.h"

namespace qv::display {

class X11DisplayServer final : public DisplayServer {
 public:
  // Connects to `displayName` (empty: $DISPLAY); nullptr with `error` set when the server cannot be
  // reached or lacks RandR 1.5. Removes the monitors that processes which no longer run left behind.
  static std::unique_ptr<X11DisplayServer> open(const std::string& displayName, std::string* error);
  // Removes the monitors of our virtual displays that still exist.
  ~X11DisplayServer() override;

  std::vector<DisplayInfo> displays() override;
  std::vector<DisplayMode> modes(DisplayID id) override;
  std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
  Size rootSize() override;
  Size maxRootSize() override;

 protected:
  DisplayError apply(const ConfigurationChanges& changes) override;
  DisplayError applyVirtualSettings(DisplayID id, const VirtualDisplaySettings& settings) override;
  void destroyVirtual(DisplayID id) override;

 private:
  struct Virtual {
    VirtualDisplayDescriptor descriptor;
    bool shown = false;
    DisplayEntry entry;
    x11::Monitor monitor;  // atom NONE while no monitor stands for it
    std::uint32_t generation = 0;
  };

  // The connections to one server run of the display.
  struct Link {
    qv::x11::Connection requests;
    qv::x11::Connection events;
    Size maximum;
  };

  static std::optional<Link> connect(const std::string& displayName, std::string* error);
  X11DisplayServer(std::string displayName, Link link);

  void startEvents();
  // After the server went away: connects anew, and reports the displays of the new server as added.
  void reconnectIfGone();
  bool connected() const;
  // Re-reads the monitors into entries_; false when the server did not answer.
  bool refreshLocked();
  // Makes the server show `planned`: our monitors, the primary flag and the root size.
  DisplayError pushLocked(const std::vector<DisplayEntry>& planned);
  DisplayError pushVirtualLocked(Virtual& display, const DisplayEntry* planned);
  DisplayError pushPrimaryLocked(DisplayID main);
  // Returns with `lock` released, after reporting what changed.
  DisplayError changeLocked(std::unique_lock<std::mutex>& lock, std::vector<DisplayEntry> planned);
  void runEvents();

  const std::string displayName_;
  std::mutex reconnectMutex_;  // taken before mutex_, never while holding it

  qv::x11::Connection connection_;
  qv::x11::Connection events_;
  xcb_window_t root_;
  Size maximum_;

  std::mutex mutex_;
  std::vector<DisplayEntry> entries_;
  std::map<DisplayID, x11::Monitor> foreignMonitors_;
  std::map<std::string, DisplayID> foreignIDs_;
  std::map<DisplayID, Virtual> virtuals_;
  Size rootSize_{};
  DisplayID nextID_ = 1;
  std::atomic<bool> gone_{false};
  qv::x11::EventThread eventThread_;
};

}  // namespace qv::display
