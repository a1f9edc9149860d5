#include "driver_options.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace {

template <class Number>
bool parseNumber(std::string_view text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::variant<DriverOptions, std::string> parseDriverOptions(int argc, char** argv) {
  DriverOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      return options;
    }
    if (name == "--auto-reconnect") {
      options.autoReconnect = true;
      continue;
    }
    if (name == "--pin") return std::string("the PIN is not taken on the command line: use --pin-file or QV_PAIRING_PIN");
    if (i + 1 >= argc) return "missing value for " + std::string(name);
    const std::string value = argv[++i];
    if (name == "--host") {
      options.host = value;
    } else if (name == "--port") {
      if (!parseNumber(value, options.port) || options.port == 0) return "bad port: " + value;
    } else if (name == "--pin-file") {
      options.pinFile = value;
    } else if (name == "--local-ip") {
      options.localIP = value;
    } else if (name == "--seconds") {
      double seconds = 0;
      if (!parseNumber(value, seconds) || !std::isfinite(seconds) || seconds < 0) return "bad seconds: " + value;
      options.seconds = seconds;
    } else if (name == "--preset") {
      const auto preset = KXDisplayCapturePreset::fromRawValue(value);
      if (!preset) return "unknown preset: " + value;
      options.preset = *preset;
    } else if (name == "--source") {
      if (value == "mirror") {
        options.source = KXDisplayCaptureSource::desktopMirror;
      } else if (value == "extended") {
        options.source = KXDisplayCaptureSource::extendedDesktop;
      } else {
        return "unknown source: " + value;
      }
    } else if (name == "--codec") {
      const auto codec = fromRawValue<KXDisplayCodecPreference>(value);
      if (!codec) return "unknown codec: " + value;
      options.codec = *codec;
    } else if (name == "--picture") {
      const auto picture = fromRawValue<KZThunderboltStreamMode>(value);
      if (!picture) return "unknown picture: " + value;
      options.picture = *picture;
    } else {
      return "unknown option: " + std::string(name);
    }
  }
  if (options.host.empty()) return std::string("--host is required");
  return options;
}

std::string pairingPIN(const DriverOptions& options) {
  if (options.pinFile.empty()) {
    const char* pin = std::getenv(kQVPairingPINVariable);
    return pin ? pin : "";
  }
  std::ifstream file(options.pinFile);
  std::string line;
  if (!file || (!std::getline(file, line) && !file.eof())) {
    throw std::runtime_error("cannot read the PIN file " + options.pinFile);
  }
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::optional<std::string> localAddressToward(const std::string& host) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(9);  // a datagram connect only picks the route
  if (inet_pton(AF_INET, host.c_str(), &target.sin_addr) != 1) return std::nullopt;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> address;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  char text[INET_ADDRSTRLEN] = {};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
      inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr) {
    address = text;
  }
  ::close(fd);
  return address;
}
