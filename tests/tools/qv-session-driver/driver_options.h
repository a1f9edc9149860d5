#pragma once
// The driver's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"

struct DriverOptions {
  bool help = false;  // "--help": the usage, nothing else
  std::string host;
  std::uint16_t port = 54321;
  // Never on the command line, where every user of the machine can read it.
  std::string pinFile;  // empty: the PIN is kQVPairingPINVariable's value, if any
  std::string localIP;  // empty: the address the system would send from
  std::optional<double> seconds;
  bool autoReconnect = false;  // dial with the automatic reconnect, so that only a stop ends the run
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1440p;
  KXDisplayCaptureSource source = KXDisplayCaptureSource::extendedDesktop;
  KXDisplayCodecPreference codec = KXDisplayCodecPreference::automatic;
  // How the picture travels: encoded video, lossless tile deltas or raw NV12 (the link counts as a
  // direct cable, where the two others are offered).
  KZThunderboltStreamMode picture = KZThunderboltStreamMode::standard;
};

inline constexpr const char* kQVPairingPINVariable = "QV_PAIRING_PIN";

inline constexpr const char* kDriverUsage =
    "usage: qv-session-driver --host IP --port N [--pin-file PATH] [--local-ip IP] [--seconds S] [--preset NAME] "
    "[--source mirror|extended] [--codec h264|hevc] [--picture standard|crispText444|rawNV12Direct] "
    "[--auto-reconnect] [--help]\n"
    "The pairing PIN is read from PATH, else from the environment variable QV_PAIRING_PIN.";

// The options, or the reason they are not usable.
std::variant<DriverOptions, std::string> parseDriverOptions(int argc, char** argv);

// The PIN the options name: the first line of the PIN file, else QV_PAIRING_PIN, else empty. Throws
// std::runtime_error when the PIN file cannot be read.
std::string pairingPIN(const DriverOptions& options);

// The local IPv4 address the system would use to reach `host`; none when there is no route.
std::optional<std::string> localAddressToward(const std::string& host);
