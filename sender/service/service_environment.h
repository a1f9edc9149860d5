#pragma once
// Everything the sender service reaches outside itself: time, the defaults, the system's preferred
// languages, the pairing PIN source, the add-on store, the brightness-key controller, the environment of
// the sessions it makes, the automation's reconnect and the application's end. The program assembles the
// process's own (sender/shell); tests their own.

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/defaults.h"
#include "platform/dnssd/dnssd.h"
#include "platform/dispatch/clock.h"
#include "platform/power/activity.h"
#include "platform/privacy/privacy_access.h"
#include "platform/settingspane/settings_pane.h"
#include "sender/session/session_environment.h"
#include "sender/relays/brightness_key_control.h"
#include "sender/relays/input_relay_controller.h"
#include "sender/service/addon_store.h"
#include "sender/service/types/local_link_interface.h"

struct KXServiceEnvironment {
  qv::dispatch::Scheduler* scheduler = nullptr;
  qv::defaults::Domain* defaults = nullptr;
  // BCP 47 identifiers in the user's order.
  std::function<std::vector<std::string>()> preferredLanguages;
  // This launch's pairing PIN.
  std::function<std::string()> drawPairingPIN;
  KXAddonStore* addonStore = nullptr;
  KZBrightnessKeyControl* brightnessKeys = nullptr;
  // The environment of each new session; the service puts itself in as the host.
  std::function<KXSessionEnvironment()> sessionEnvironment;
  // Ends the automation's continuous connect and its reconnect marker, logging `reason`.
  std::function<void(std::string_view reason)> suspendAutomaticReconnect;
  // Closes the application's open dialogs and ends it.
  std::function<void()> terminate;

  // Input control and permissions.
  std::function<std::unique_ptr<KXInputRelayController>()> makeInputRelayController;
  std::function<std::unique_ptr<qv::power::ActivityToken>(const std::string& reason)> beginActivity;
  qv::privacy::PrivacyAccess* privacy = nullptr;
  qv::settingspane::SettingsPanes* settingsPanes = nullptr;
  // Shows or closes the permissions window; the window's own close calls setShowingPermissionAssistant(false).
  std::function<void(bool visible)> showPermissionAssistant;
  // Calls `activated` whenever the application becomes active, for as long as `context` lives.
  std::function<void(QObject* context, std::function<void()> activated)> observeActivation;
  // Starts a new instance of this program with this one's arguments; false when it did not start.
  std::function<bool()> startNewInstance;
  // Local links and discovery.
  // The usable local links, in detection order; empty when the system's list cannot be read.
  std::function<std::vector<KXLocalLinkInterface>()> detectLocalInterfaces;
  // Starts watching the system's interfaces; `onChange` runs once per burst of changes, on the main thread.
  std::function<void(std::function<void()> onChange)> watchInterfaceChanges;
  // Browsing for receivers and the presence record; none: neither runs.
  qv::dnssd::Registry* serviceDiscovery = nullptr;
  // Takes a bound receiver's panel size into the session's display settings while they are the defaults.
  std::function<void(KXDisplaySenderSession&, int panelWidth, int panelHeight)> adoptDirectCableSettings;
};
