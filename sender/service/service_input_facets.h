#pragma once
// The service's add-on copy, input control wiring, clipboard watch and permission state.

#include <QMetaObject>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dispatch/clock.h"
#include "sender/relays/input_gesture_mode.h"
#include "sender/relays/input_relay_controller.h"
#include "sender/service/addon_manifest.h"
#include "sender/service/general_pasteboard.h"

// The store's records as last published, and the subscription to them.
struct KXServiceAddonFacet {
  std::vector<KXAddonRecord> addons;
  QMetaObject::Connection addonCancellable;
};

// The session and gesture mode the relay controller is wired to.
struct KXInputRelayWiring {
  QUuid session;
  KXInputGestureMode gestureMode = KXInputGestureMode::native;
  bool operator==(const KXInputRelayWiring&) const = default;
};

struct KXServiceInputFacet {
  std::unique_ptr<KXInputRelayController> inputRelayController;
  // None while the controller is stopped.
  std::optional<KXInputRelayWiring> wiring;
  std::unique_ptr<KXGeneralPasteboard> pasteboard;
  // The next clipboard poll; none while clipboard monitoring is off.
  std::optional<qv::dispatch::TaskId> clipboardTimer;
  std::int64_t lastClipboardChangeCount = 0;
};

struct KXServicePermissionFacet {
  // Published.
  int privacyPermissionsRevision = 0;
  bool showingPermissionAssistant = false;
  bool hasPromptedScreenRecordingThisLaunch = false;
  bool relaunchPending = false;
};
