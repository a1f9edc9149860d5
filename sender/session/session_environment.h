#pragma once
// Everything a session reaches outside itself: time, randomness, the defaults, the identity store, the
// service that owns it, the machine's interfaces, its audio outputs, the system's sleep and wake notices
// and its neighbouring facets. The program assembles the process's own (sender/shell); tests their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/output_control.h"
#include "platform/defaults/defaults.h"
#include "platform/dispatch/clock.h"
#include "platform/hal/virtual_device_client.h"
#include "platform/session/session_observer.h"
#include "sender/display/session_display_services.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/pipeline/capture_platform.h"
#include "sender/pipeline/session_capture_services.h"
#include "sender/relays/session_relays.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/session_host.h"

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
  // The advice naming VPN interfaces that may capture the traffic to the receiver (Chinese when asked).
  std::function<std::string(const std::vector<std::string>& interfaces, bool isChinese)> vpnHint;

  // The automation's continuous connect: while it runs, the session's own reconnect schedules nothing.
  std::function<bool()> automationConnecting;
  // Ends the automation's continuous connect and its reconnect marker, logging `reason`.
  std::function<void(std::string_view reason)> suspendAutomaticReconnect;

  // This machine's audio outputs, reached on first use; throws qv::audio::OutputError without an audio server.
  std::function<qv::audio::OutputControl&()> audioOutputs;
  // The output that counts as the default one; empty: the audio server's default.
  std::string defaultAudioOutput;
  // The audio plug-in's virtual output device.
  qv::hal::VirtualDeviceClient* virtualAudioDevice = nullptr;
  // Sleep, wake, unlock, screen-saver and screen notices, reached once by each new session; empty, or
  // none returned: the session gets no notices.
  std::function<qv::session::SessionObserver*()> sessionObserver;

  // Displays, frame and cursor sources, power, privacy and encoders for the capture.
  KXCapturePlatform capturePlatform;

  // The session's neighbouring facets, made once per session.
  std::function<std::unique_ptr<KXSessionDisplayServices>(KXDisplaySenderSession&)> makeDisplay;
  std::function<std::unique_ptr<KXSessionInputRelay>(KXDisplaySenderSession&)> makeInputRelay;
  std::function<std::unique_ptr<KXSessionAudioRelay>(KXDisplaySenderSession&)> makeAudioRelay;
  std::function<std::unique_ptr<KXSessionCameraRelay>(KXDisplaySenderSession&)> makeCameraRelay;
  std::function<std::unique_ptr<KXSessionCaptureServices>(KXDisplaySenderSession&)> makeCapture;
};
