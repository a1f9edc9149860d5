#include "service_driver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../qv-session-driver/driver_options.h"
#include "discovery_lines.h"
#include "sender/shell/wiring/standard_service_environment.h"
#include "sender/shell/wiring/standard_session_environment.h"

namespace {

constexpr const char* kRelaunchFlag = "--relaunch";
constexpr std::chrono::seconds kRelaunchAfter{1};

std::optional<KXAddonCapability> capabilityNamed(std::string_view name) {
  for (auto capability :
       {KXAddonCapability::networkLink, KXAddonCapability::audioRelay, KXAddonCapability::inputDockstation})
    if (rawValue(capability) == name) return capability;
  return std::nullopt;
}

std::optional<KXInputControlRole> roleNamed(std::string_view name) {
  for (auto role : {KXInputControlRole::off, KXInputControlRole::senderMaster, KXInputControlRole::receiverMaster})
    if (rawValue(role) == name) return role;
  return std::nullopt;
}

// This program again with its options, less the relaunch, so that the new instance does not relaunch too.
bool startWithoutRelaunch() {
  QStringList arguments = QCoreApplication::arguments().mid(1);
  arguments.removeAll(kRelaunchFlag);
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

}  // namespace

std::optional<ServiceDriverOptions> parseServiceDriverOptions(int argc, char** argv) {
  ServiceDriverOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      return options;
    }
    if (flag == "--add-session") {
      options.addSession = true;
    } else if (flag == "--seconds" && hasValue) {
      options.seconds = std::atof(argv[++i]);
    } else if (flag == "--connect" && hasValue) {
      options.connectIP = argv[++i];
    } else if (flag == "--port" && hasValue) {
      const int port = std::atoi(argv[++i]);
      if (port < 1 || port > 65535) return std::nullopt;
      options.port = static_cast<std::uint16_t>(port);
    } else if (flag == "--pin" && hasValue) {
      options.pin = argv[++i];
    } else if (flag == "--local-pin" && hasValue) {
      options.localPIN = argv[++i];
    } else if (flag == "--enable" && hasValue) {
      options.enable = capabilityNamed(argv[++i]);
      if (!options.enable) return std::nullopt;
    } else if (flag == "--role" && hasValue) {
      options.role = roleNamed(argv[++i]);
      if (!options.role) return std::nullopt;
    } else if (flag == kRelaunchFlag) {
      options.relaunch = true;
    } else if (flag == "--probe" && hasValue) {
      options.probeIP = argv[++i];
    } else if (flag == "--path" && hasValue) {
      const auto path = parseConnectionPathPreference(std::string(argv[++i]));
      if (!path) return std::nullopt;
      options.path = *path;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

ServiceDriver::ServiceDriver(ServiceDriverOptions options) : options_(std::move(options)) {}

ServiceDriver::~ServiceDriver() = default;

bool ServiceDriver::start() {
  started_ = std::chrono::steady_clock::now();
  KXServiceEnvironment environment = kxStandardServiceEnvironment();
  const std::uint16_t port = options_.port;
  environment.sessionEnvironment = [port] {
    KXSessionEnvironment session = kxStandardSessionEnvironment();
    session.receiverPort = port;
    return session;
  };
  if (!options_.localPIN.empty()) environment.drawPairingPIN = [pin = options_.localPIN] { return pin; };
  environment.terminate = [this] {
    printState();
    QCoreApplication::quit();
  };
  environment.startNewInstance = startWithoutRelaunch;
  privacy_ = environment.privacy;
  printPermissions();
  service_ = std::make_unique<KXDisplaySenderService>(std::move(environment));
  connect(service_.get(), &KXDisplaySenderService::changed, this, &ServiceDriver::schedulePrint);
  printState();
  if (options_.enable && !service_->enableAddon(*options_.enable)) {
    std::fprintf(stderr, "qv-service-driver: no add-on can provide %s\n", std::string(rawValue(*options_.enable)).c_str());
    return false;
  }
  watchDiscovery();
  if (!options_.probeIP.empty()) {
    for (const std::string& line : probeLines(options_.probeIP, options_.port, options_.path)) printLine(line);
  }
  if (options_.addSession) service_->addSession();
  if (options_.role) service_->setInputControlRole(*options_.role, *service_->sessions().front());
  if (!options_.connectIP.empty()) {
    KXDisplaySenderSession& session = *service_->sessions().front();
    session.setReceiverIP(options_.connectIP);
    session.setLocalInterfaceIP(localAddressToward(options_.connectIP).value_or(""));
    if (!options_.pin.empty()) session.setPairingPIN(options_.pin);
    session.connect(false);
  }
  if (options_.relaunch)
    QTimer::singleShot(kRelaunchAfter, this, [this] { service_->restartAfterPermissionChange(); });
  QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(options_.seconds * 1000)), this,
                     [this] { service_->quitAfterUserRequest(); });
  return true;
}

void ServiceDriver::printPermissions() {
  const qv::privacy::Grants grants = privacy_->check();
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  std::printf("{\"event\":\"permissions\",\"screenCapture\":%s,\"accessibility\":%s,\"inputMonitoring\":%s,"
              "\"pid\":%d}\n",
              flag(grants.screenCapture), flag(grants.accessibility), flag(grants.inputMonitoring),
              static_cast<int>(::getpid()));
  std::fflush(stdout);
}

void ServiceDriver::printLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void ServiceDriver::watchDiscovery() {
  KXDisplaySenderService* service = service_.get();
  printLine(interfacesLine(service->localInterfaces()));
  printLine(receiversLine(service->discoveredReceivers()));
  connect(service, &KXDisplaySenderService::localInterfacesChanged, this,
          [this, service] { printLine(interfacesLine(service->localInterfaces())); });
  connect(service, &KXDisplaySenderService::discoveredReceiversChanged, this,
          [this, service] { printLine(receiversLine(service->discoveredReceivers())); });
  connect(service, &KXDisplaySenderService::receiverConnectTriggered, this,
          [this, service](KXDisplaySenderSession* session, bool binds, bool useLocalPIN) {
            const auto& list = service->sessions();
            const auto index = std::find(list.begin(), list.end(), session) - list.begin();
            printLine(triggerLine(static_cast<int>(index), binds, useLocalPIN));
          });
}

void ServiceDriver::schedulePrint() {
  if (printScheduled_) return;
  printScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    printScheduled_ = false;
    printState();
  });
}

void ServiceDriver::printState() {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const KXServiceSettings& s = service_->settings();
  std::string line = "{\"t\":" + std::to_string(t) + ",\"event\":\"state\",\"language\":\"" +
                     std::string(s.language.rawValue()) + "\",\"settings\":{";
  const auto flag = [&line](const char* name, bool value, bool last = false) {
    line += std::string("\"") + name + "\":" + (value ? "true" : "false") + (last ? "" : ",");
  };
  flag("showsMenuBarIcon", s.showsMenuBarIcon);
  flag("largeCursor", s.largeCursor);
  flag("preventDisplaySleep", s.preventDisplaySleep);
  flag("autoRestartOnWake", s.autoRestartOnWake);
  flag("allowReceiverConnectTrigger", s.allowReceiverConnectTrigger);
  flag("verboseDisplayLogging", s.verboseDisplayLogging);
  flag("audioEnabled", s.audioEnabled);
  flag("brightnessKeysAdjustIMac", s.brightnessKeysAdjustIMac, true);
  line += "},\"sessions\":[";
  bool first = true;
  for (const KXDisplaySenderSession* session : service_->sessions()) {
    const auto record = service_->savedRecord(*session);
    const auto bytes = encodePersistedSessions({record});
    std::string object(bytes->begin() + 1, bytes->end() - 1);  // the one record of the array
    object.insert(object.size() - 1, std::string(",\"isConnected\":") + (session->isConnected() ? "true" : "false"));
    line += (first ? "" : ",") + object;
    first = false;
  }
  line += "]}";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}
