#include "sender/link/session_environment.h"

#include <QString>
#include <QSysInfo>
#include <cmath>
#include <random>

#include "sender/relays/session_relays_memory.h"
#include "sender/shell/environment_hints.h"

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

}  // namespace

KXSessionEnvironment KXSessionEnvironment::standard() {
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
  environment.makeDisplay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryDisplayServices>(); };
  environment.makeInputRelay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryInputRelay>(); };
  environment.makeAudioRelay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryAudioRelay>(); };
  environment.makeCameraRelay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryCameraRelay>(); };
  return environment;
}
