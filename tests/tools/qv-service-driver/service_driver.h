#pragma once
// Runs the real service for --seconds S, then quits as the user does (exit code 0). Prints the privacy
// grants first ({"event":"permissions",…} with this process's pid), then one JSON line with the settings
// and the sessions as saved at the start, after service changes (at most once per pass of the event loop)
// and at the end; the local links at the start and when they change; every receiver list; every connect a
// receiver's request triggers. --enable switches on an add-on for a capability (exit code 1 when none can
// provide it), --role gives the first session an input control role, --relaunch relaunches after 1 s as a
// permission change does (the new instance gets the same options without --relaunch). --probe IP first
// measures every path to a receiver at IP (port --port) and prints each, then the best for --path WORD
// (default automatic).

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sender/service/display_sender_service.h"

struct ServiceDriverOptions {
  bool help = false;  // "--help": the usage, nothing else
  double seconds = 1;
  bool addSession = false;
  std::string connectIP;
  std::uint16_t port = 54321;
  std::string pin;
  std::string localPIN;
  std::optional<KXAddonCapability> enable;
  std::optional<KXInputControlRole> role;
  bool relaunch = false;
  std::string probeIP;
  KXConnectionPathPreference path = KXConnectionPathPreference::automatic;
};

inline constexpr const char* kServiceDriverUsage =
    "usage: qv-service-driver [--seconds S] [--add-session] [--connect IP] [--port N] [--pin PIN] [--local-pin PIN] "
    "[--enable audio-relay|network-link|input-dockstation] [--role off|senderMaster|receiverMaster] [--relaunch] "
    "[--probe IP] [--path WORD] [--help]";

// The options, or none when they are not usable.
std::optional<ServiceDriverOptions> parseServiceDriverOptions(int argc, char** argv);

class ServiceDriver : public QObject {
  Q_OBJECT

 public:
  explicit ServiceDriver(ServiceDriverOptions options);
  ~ServiceDriver() override;

  // False when --enable found no add-on for its capability.
  bool start();

 private:
  void printPermissions();
  void printState();
  void printLine(const std::string& line);
  void watchDiscovery();
  void schedulePrint();

  ServiceDriverOptions options_;
  qv::privacy::PrivacyAccess* privacy_ = nullptr;
  std::unique_ptr<KXDisplaySenderService> service_;
  std::chrono::steady_clock::time_point started_;
  bool printScheduled_ = false;
};
