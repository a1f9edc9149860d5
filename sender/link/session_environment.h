#pragma once
// Everything a session reaches outside itself: time, randomness, the defaults, the identity store, the
// service that owns it, the machine's interfaces and its neighbouring facets. standard() gives the
// process's own; tests replace single members.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "platform/dispatch/clock.h"
#include "sender/display/session_display_services.h"
#include "sender/link/secure_identity_store.h"
#include "sender/relays/session_relays.h"
#include "sender/service/connection_diagnostics.h"
#include "sender/service/session_host.h"

class KXDisplaySenderSession;

struct KXSessionEnvironment {
  static constexpr std::uint16_t kReceiverPort = 54321;

  // Main-thread delays and the uptime clock.
  qv::dispatch::Scheduler* scheduler = nullptr;
  // A number drawn uniformly from -1 to 1 (the reconnect jitter).
  std::function<double()> jitter;
  qv::defaults::Domain* defaults = nullptr;
  KZSecureIdentityStore* identityStore = nullptr;
  KXSessionHost* host = nullptr;
  // The port the receiver listens on; only a test driver dials another one.
  std::uint16_t receiverPort = kReceiverPort;
  // This machine's name as the user sees it; empty when unknown.
  std::function<std::string()> hostName;
  std::function<std::vector<KXConnectionDiagnostics::LocalInterface>()> interfaces;
  std::function<std::vector<std::string>()> activeVPNInterfaces;
  std::function<std::optional<std::string>(const std::string& ipv4)> routeInterface;

  // The session's neighbouring facets, made once per session.
  std::function<std::unique_ptr<KXSessionDisplayServices>(KXDisplaySenderSession&)> makeDisplay;
  std::function<std::unique_ptr<KXSessionInputRelay>(KXDisplaySenderSession&)> makeInputRelay;
  std::function<std::unique_ptr<KXSessionAudioRelay>(KXDisplaySenderSession&)> makeAudioRelay;
  std::function<std::unique_ptr<KXSessionCameraRelay>(KXDisplaySenderSession&)> makeCameraRelay;

  // The main-thread scheduler, uniform jitter, the standard defaults, the shared identity store, an
  // in-memory host, the system's interfaces and the in-memory display and relays.
  static KXSessionEnvironment standard();
};
