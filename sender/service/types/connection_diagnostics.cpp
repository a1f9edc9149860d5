#include "sender/service/types/connection_diagnostics.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace {

std::optional<std::string> numericIPv4(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
  if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::vector<KXConnectionDiagnostics::LocalInterface> KXConnectionDiagnostics::currentIPv4Interfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
  std::vector<LocalInterface> interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    std::optional<std::string> ip = numericIPv4(entry->ifa_addr);
    if (!ip) continue;
    interfaces.push_back({entry->ifa_name, *ip, numericIPv4(entry->ifa_netmask)});
  }
  return interfaces;
}

std::optional<std::string> KXConnectionDiagnostics::interfaceName(std::string_view localIP,
                                                                  const std::vector<LocalInterface>& interfaces) {
  if (localIP.empty()) return std::nullopt;
  auto match = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.ip == localIP; });
  if (match == interfaces.end()) return std::nullopt;
  return match->name;
}

std::string KXConnectionDiagnostics::scopedReceiverHost(const std::string& receiverIP, std::string_view localIP,
                                                        const std::vector<LocalInterface>& interfaces) {
  if (!receiverIP.starts_with("169.254.") || receiverIP.find('%') != std::string::npos) return receiverIP;
  // Every interface holding a link-local address reaches the same 169.254/16, so the one the local
  // address belongs to must be named, whatever it is called (br0, thunderbolt0, bridge0 …).
  std::optional<std::string> name = interfaceName(localIP, interfaces);
  if (!name) return receiverIP;
  return receiverIP + "%" + *name;
}

std::vector<KXConnectionDiagnostics::WallClock> KXConnectionDiagnostics::recentDrops(
    const std::vector<WallClock>& drops, WallClock now, std::chrono::duration<double> window) {
  std::vector<WallClock> recent;
  for (WallClock t : drops) {
    const std::chrono::duration<double> age = now - t;
    if (age.count() >= 0 && age <= window) recent.push_back(t);
  }
  return recent;
}

KXLinkDropKind KXConnectionDiagnostics::linkDropKind(std::string_view localIP,
                                                     const std::vector<LocalInterface>& interfaces) {
  const bool present =
      std::any_of(interfaces.begin(), interfaces.end(), [&](const auto& i) { return i.ip == localIP; });
  return present ? KXLinkDropKind::peerUnreachable : KXLinkDropKind::interfaceGone;
}
