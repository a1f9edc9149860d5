#include "service_driver.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../qv-session-driver/driver_options.h"
#include "discovery_lines.h"
#include "sender/shell/standard_service_environment.h"
#include "sender/shell/standard_session_environment.h"

std::optional<ServiceDriverOptions> parseServiceDriverOptions(int argc, char** argv) {
  ServiceDriverOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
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

void ServiceDriver::start() {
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
  service_ = std::make_unique<KXDisplaySenderService>(std::move(environment));
  connect(service_.get(), &KXDisplaySenderService::changed, this, &ServiceDriver::schedulePrint);
  printState();
  watchDiscovery();
  if (!options_.probeIP.empty()) {
    for (const std::string& line : probeLines(options_.probeIP, options_.port, options_.path)) printLine(line);
  }
  if (options_.addSession) service_->addSession();
  if (!options_.connectIP.empty()) {
    KXDisplaySenderSession& session = *service_->sessions().front();
    session.setReceiverIP(options_.connectIP);
    session.setLocalInterfaceIP(localAddressToward(options_.connectIP).value_or(""));
    if (!options_.pin.empty()) session.setPairingPIN(options_.pin);
    session.connect(false);
  }
  QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(options_.seconds * 1000)), this,
                     [this] { service_->quitAfterUserRequest(); });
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
