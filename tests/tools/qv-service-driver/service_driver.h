#pragma once
// Runs the real service for --seconds S, then quits as the user does (exit code 0). Prints one JSON line
// with the settings and the sessions as saved at the start, after service changes (at most once per pass
// of the event loop) and at the end; the local links at the start and when they change; every receiver
// list; every connect a receiver's request triggers. --probe IP first measures every path to a receiver at
// IP (port --port) and prints each, then the best for --path WORD (default automatic).

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sender/service/display_sender_service.h"

struct ServiceDriverOptions {
  double seconds = 1;
  bool addSession = false;
  std::string connectIP;
  std::uint16_t port = 54321;
  std::string pin;
  std::string localPIN;
  std::string probeIP;
  KXConnectionPathPreference path = KXConnectionPathPreference::automatic;
};

inline constexpr const char* kServiceDriverUsage =
    "usage: qv-service-driver [--seconds S] [--add-session] [--connect IP] [--port N] [--pin PIN] [--local-pin PIN]"
    " [--probe IP] [--path WORD]";

// The options, or none when they are not usable.
std::optional<ServiceDriverOptions> parseServiceDriverOptions(int argc, char** argv);

class ServiceDriver : public QObject {
  Q_OBJECT

 public:
  explicit ServiceDriver(ServiceDriverOptions options);
  ~ServiceDriver() override;

  void start();

 private:
  void printState();
  void printLine(const std::string& line);
  void watchDiscovery();
  void schedulePrint();

  ServiceDriverOptions options_;
  std::unique_ptr<KXDisplaySenderService> service_;
  std::chrono::steady_clock::time_point started_;
  bool printScheduled_ = false;
};
