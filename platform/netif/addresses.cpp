#include "platform/netif/netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace qv::netif {

namespace {

std::optional<std::string> dotted(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) {
    return std::nullopt;
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) {
    return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

std::optional<std::vector<Ipv4Address>> ipv4Addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::vector<Ipv4Address> result;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const std::optional<std::string> address = dotted(entry->ifa_addr);
    if (!address || entry->ifa_name == nullptr) {
      continue;
    }
    result.push_back({entry->ifa_name, *address, (entry->ifa_flags & IFF_UP) != 0,
                      (entry->ifa_flags & IFF_LOOPBACK) != 0, dotted(entry->ifa_netmask)});
  }
  freeifaddrs(list);
  return result;
}

}  // namespace qv::netif
