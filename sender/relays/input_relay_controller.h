#pragma once
// The one watcher of this machine's keyboard, mouse and scroll wheel while it drives a receiver. The
// service wires it to the session that holds senderMaster: it stops it, sets the gesture mode and the
// handlers, hands it the activity that keeps the desktop awake, then installs the monitors. Main thread
// only. A handler may stop the controller (the deactivation key ends the role), so an implementation
// calls each handler through a copy.

#include <functional>
#include <memory>

#include "platform/power/activity.h"
#include "sender/link/wire/control_messages.h"
#include "sender/relays/input_gesture_mode.h"

class KXInputRelayController {
 public:
  virtual ~KXInputRelayController() = default;

  // Each captured local event.
  std::function<void(const KXMonitorInputEvent&)> handler;
  // Target switch: -1 previous, +1 next.
  std::function<void(int direction)> switchHandler;
  // The deactivation hot key.
  std::function<void()> deactivateHandler;
  KXInputGestureMode gestureMode = KXInputGestureMode::native;
  // Held while the relay runs; stop() ends it.
  std::unique_ptr<qv::power::ActivityToken> activityToken;

  // Removes every monitor, ends the activity and clears the three handlers; the gesture mode stays.
  void stop() {
    removeMonitors();
    activityToken.reset();
    handler = nullptr;
    switchHandler = nullptr;
    deactivateHandler = nullptr;
  }

  // Key down, key up and modifier changes; buttons, moves and drags; scroll wheels. A monitor the
  // desktop refuses is left out without a report.
  virtual void installKeyboardMonitors() = 0;
  virtual void installMouseMonitors() = 0;
  virtual void installScrollMonitors() = 0;

 protected:
  virtual void removeMonitors() = 0;
};
