#include "sender/shell/standard_session_environment.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QSysInfo>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>

#include "platform/audio/output_control_pulse.h"
#include "platform/hal/virtual_device_client_memory.h"
#include "sender/shell/environment_hints.h"
#include "sender/shell/process_display_server.h"
#include "sender/shell/sender_automation.h"
#include "sender/session/session_capture_services_live.h"
#include "sender/shell/unbuilt_session_facets.h"
#include "sender/shell/x11_capture_platform.h"

namespace {

double uniformJitter() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_real_distribution<double> distribution(-1.0, std::nextafter(1.0, 2.0));
  return distribution(generator);
}

KXMemorySessionHost& processHost() {
  static KXMemorySessionHost host;
  return host;
}

// Connects on first use; a failed connection is tried again at the next use.
qv::audio::OutputControl& processAudioOutputs() {
  static std::mutex mutex;
  static std::unique_ptr<qv::audio::PulseOutputControl> outputs;
  std::lock_guard lock(mutex);
  if (!outputs) outputs = std::make_unique<qv::audio::PulseOutputControl>("Quorvastine");
  return *outputs;
}

qv::hal::VirtualDeviceClient& processVirtualAudioDevice() {
  static qv::hal::MemoryVirtualDeviceClient device;
  return device;
}

// One observer for all sessions, made on the main thread and owned by the application.
qv::session::SessionObserver* processSessionObserver() {
  static QPointer<qv::session::SessionObserver> observer;
  if (!observer && QCoreApplication::instance())
    observer = new qv::session::SessionObserver(QCoreApplication::instance());
  return observer.data();
}

}  // namespace

KXSessionEnvironment kxStandardSessionEnvironment() {
  KXSessionEnvironment environment;
  environment.scheduler = &qv::dispatch::MainThreadScheduler::instance();
  environment.jitter = uniformJitter;
  environment.defaults = &qv::defaults::Domain::standard();
  environment.identityStore = &KZSecureIdentityStore::shared();
  environment.host = &processHost();
  environment.hostName = [] { return QSysInfo::machineHostName().toStdString(); };
  environment.interfaces = &KXConnectionDiagnostics::currentIPv4Interfaces;
  environment.activeVPNInterfaces = &KZEnvironmentHints::activeVPNInterfaces;
  environment.routeInterface = &KZEnvironmentHints::routeInterface;
  environment.vpnHint = &KZEnvironmentHints::vpnHint;
  environment.automationConnecting = &KXSenderAutomation::hasContinuousConnectTask;
  environment.suspendAutomaticReconnect = [](std::string_view reason) {
    KXSenderAutomation::suspendAutomaticReconnect(std::nullopt, reason);
  };
  environment.audioOutputs = processAudioOutputs;
  environment.virtualAudioDevice = &processVirtualAudioDevice();
  environment.sessionObserver = processSessionObserver;
  environment.makeDisplay = [](KXDisplaySenderSession&) { return kxProcessDisplayServices(); };
  environment.makeInputRelay = [](KXDisplaySenderSession&) { return kxUnbuiltInputRelay(); };
  environment.makeAudioRelay = [](KXDisplaySenderSession&) { return kxUnbuiltAudioRelay(); };
  environment.makeCameraRelay = [](KXDisplaySenderSession&) { return kxUnbuiltCameraRelay(); };
  environment.capturePlatform = kxX11CapturePlatform();
  environment.makeCapture = [](KXDisplaySenderSession& session) { return kxSessionCaptureServices(session); };
  return environment;
}
