#pragma once
// One receiver found by service discovery, and how stored receiver references name it.

#include <optional>
#include <string>
#include <vector>

#include "sender/service/types/transport_kind.h"

struct KXDiscoveredReceiver {
  std::string serviceName;
  std::string receiverID;  // canonical upper-case UUID text, or empty
  std::optional<std::string> hostName;
  std::string preferredIP;
  std::string thunderboltIP;
  std::string usbIP;
  std::string networkIP;
  std::string ethernetIP;
  std::string wifiIP;
  std::vector<std::string> resolvedIPv4Addresses;

  // "receiver:" + receiverID, or "service:" + serviceName when there is no receiver ID.
  std::string stableIdentity() const;
  // Whether a stored reference (trimmed, case-insensitive) names this receiver: its stable identity,
  // "<service>|<preferred address>", its receiver ID, its service name, "service:<service>", or any
  // "<service>|<address>".
  bool matchesPersistedIdentity(const std::string& reference) const;
  // The address to dial over `kind` from `localInterfaceIP`: the USB address from a link-local local
  // address, else the network address, else the preferred one; the Thunderbolt address for a bridge.
  std::string ip(KXTransportKind kind, const std::string& localInterfaceIP) const;
  // The host name without its trailing dot, first label only; none when there is none.
  std::optional<std::string> shortHostName() const;

  bool operator==(const KXDiscoveredReceiver&) const = default;
};
