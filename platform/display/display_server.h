#pragma once
// The display server: online displays, the main display, modes, mirror sets, configuration transactions,
// reconfiguration callbacks and virtual displays. Backends: X11 (RandR monitors on one root) and memory.
//
// Every call is safe from any thread. Failures come back as DisplayError values; a server that went away
// answers serverUnavailable and lists no displays.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/display/display_types.h"

namespace qv::display {

// The changes one transaction asks for, keyed by display.
struct ConfigurationChanges {
  std::map<DisplayID, Point> origins;      // desktop coordinates; a non-main display set to (0, 0) becomes main
  std::map<DisplayID, DisplayID> mirrors;  // display → display it mirrors, 0 to leave its mirror set
  std::map<DisplayID, DisplayMode> modes;
};

class DisplayServer;

// Collects changes and applies them all at once on commit(), or none of them. Dropping it uncommitted, or
// cancel(), leaves the displays as they were. Must not outlive its server.
class DisplayConfiguration {
 public:
  DisplayConfiguration(DisplayServer& server, std::vector<DisplayID> known);

  DisplayError configureOrigin(DisplayID display, Point origin);
  DisplayError configureMirror(DisplayID display, DisplayID master);
  DisplayError configureMode(DisplayID display, const DisplayMode& mode);
  DisplayError commit();
  void cancel();

 private:
  bool knows(DisplayID display) const;

  DisplayServer* server_;
  std::vector<DisplayID> known_;
  ConfigurationChanges changes_;
  bool done_ = false;
};

// A display that exists while this object lives; it appears once settings have been applied. Must not
// outlive its server.
class VirtualDisplay {
 public:
  VirtualDisplay(DisplayServer& server, DisplayID id) : server_(&server), id_(id) {}
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  DisplayID displayID() const { return id_; }
  // Replaces the mode list and switches to its first mode; the first application places the display to
  // the right of the desktop.
  DisplayError applySettings(const VirtualDisplaySettings& settings);

 private:
  DisplayServer* server_;
  DisplayID id_;
};

using ReconfigurationCallback = std::function<void(DisplayID, ChangeFlags)>;
using CallbackToken = std::uint64_t;

class DisplayServer {
 public:
  virtual ~DisplayServer() = default;

  // Online displays, main display first; a mirroring display is listed too.
  virtual std::vector<DisplayInfo> displays() = 0;
  std::optional<DisplayInfo> display(DisplayID id);
  DisplayID mainDisplayID();  // 0 when there is no display
  std::vector<DisplayID> onlineDisplayIDs();
  bool isInMirrorSet(DisplayID id);

  // Every mode the display offers; empty for an unknown display.
  virtual std::vector<DisplayMode> modes(DisplayID id) = 0;
  // Switches one display's mode outside a transaction.
  DisplayError setMode(DisplayID id, const DisplayMode& mode);

  DisplayConfiguration beginConfiguration();

  // Called once per changed display: first with kChangeBeginConfiguration, then with the summary. May run
  // on any thread; a callback should hand its work on rather than wait for another thread.
  CallbackToken addReconfigurationCallback(ReconfigurationCallback callback);
  void removeReconfigurationCallback(CallbackToken token);

  // An empty display with a fresh ID; nullptr when the descriptor cannot be described or the server is gone.
  virtual std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) = 0;

  virtual Size rootSize() = 0;
  virtual Size maxRootSize() = 0;

 protected:
  friend class DisplayConfiguration;
  friend class VirtualDisplay;

  virtual DisplayError apply(const ConfigurationChanges& changes) = 0;
  virtual DisplayError applyVirtualSettings(DisplayID id, const VirtualDisplaySettings& settings) = 0;
  virtual void destroyVirtual(DisplayID id) = 0;

  // Reports each changed display to every callback (begin flags first); not under any backend lock.
  void notify(const std::vector<std::pair<DisplayID, ChangeFlags>>& changes);

 private:
  // Held while callbacks run, so that a removed callback is never called after removal returns.
  std::recursive_mutex callbacksMutex_;
  std::map<CallbackToken, ReconfigurationCallback> callbacks_;
  CallbackToken nextToken_ = 1;
};

}  // namespace qv::display
