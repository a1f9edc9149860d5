#include "sender/shell/wiring/environment_hints.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <set>
#include <string_view>

#include "sender/service/types/connection_diagnostics.h"

namespace {

constexpr std::array<std::string_view, 6> kVPNInterfacePrefixes = {"utun", "ipsec", "ppp", "tun", "tap", "wg"};
constexpr std::uint16_t kDiscardPort = 9;
constexpr std::string_view kLoopbackInterfaceName = "lo";

bool hasVPNName(std::string_view name) {
  for (std::string_view prefix : kVPNInterfacePrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

// 100.64.0.0/10 (shared carrier-grade space) or 169.254.0.0/16 (link-local).
bool isExcludedVPNAddress(in_addr address) {
  const std::uint32_t host = ntohl(address.s_addr);
  return (host & 0xFFC00000u) == 0x64400000u || (host & 0xFFFF0000u) == 0xA9FE0000u;
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::vector<std::string> KZEnvironmentHints::activeVPNInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
  std::set<std::string> names;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const unsigned required = IFF_UP | IFF_RUNNING;
    if ((entry->ifa_flags & required) != required) continue;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!hasVPNName(entry->ifa_name)) continue;
    if (isExcludedVPNAddress(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)) continue;
    names.insert(entry->ifa_name);
  }
  return {names.begin(), names.end()};
}

std::optional<std::string> KZEnvironmentHints::routeInterface(const std::string& ipv4) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(kDiscardPort);
  if (inet_pton(AF_INET, ipv4.c_str(), &target.sin_addr) != 1) return std::nullopt;
  Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return std::nullopt;
  // A datagram connect only selects the route; nothing is sent.
  if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) return std::nullopt;
  const std::string localIP(text);
  if (localIP.starts_with("127.")) return std::string(kLoopbackInterfaceName);
  return KXConnectionDiagnostics::interfaceName(localIP, KXConnectionDiagnostics::currentIPv4Interfaces());
}
