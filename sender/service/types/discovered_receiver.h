#pragma once
// One receiver found by service discovery, and how stored receiver references name it.

#include <optional>
#include <string>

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

  // "receiver:" + receiverID, or "service:" + serviceName when there is no receiver ID.
  std::string stableIdentity() const;
  // Whether a stored reference (trimmed, case-insensitive) names this receiver: its stable identity,
  // "<service>|<preferred address>", its receiver ID, its service name, "service:<service>", or any
  // "<service>|<address>".
  bool matchesPersistedIdentity(const std::string& reference) const;
  // The host name without its trailing dot, first label only; none when there is none.
  std::optional<std::string> shortHostName() const;

  bool operator==(const KXDiscoveredReceiver&) const = default;
};
