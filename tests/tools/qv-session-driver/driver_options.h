#pragma once
// The driver's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "sender/pipeline/capture_preset.h"
#include "sender/pipeline/capture_types.h"

struct DriverOptions {
  std::string host;
  std::uint16_t port = 54321;
  std::string pin;
  std::string localIP;  // empty: the address the system would send from
  std::optional<double> seconds;
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1440p;
  KXDisplayCaptureSource source = KXDisplayCaptureSource::extendedDesktop;
};

inline constexpr const char* kDriverUsage =
    "usage: qv-session-driver --host IP --port N [--pin NNNNNN] [--local-ip IP] [--seconds S] [--preset NAME] "
    "[--source desktopMirror|extendedDesktop]";

// The options, or the reason they are not usable.
std::variant<DriverOptions, std::string> parseDriverOptions(int argc, char** argv);

// The local IPv4 address the system would use to reach `host`; none when there is no route.
std::optional<std::string> localAddressToward(const std::string& host);
