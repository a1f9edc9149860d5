#pragma once
// A condition of this machine that gets in the sender's way: a VPN that may capture the traffic to the
// receiver, and the interface the system routes to it through. Plain synchronous calls, safe from any thread.

#include <optional>
#include <string>
#include <vector>

class KZEnvironmentHints {
 public:
  KZEnvironmentHints() = delete;

  // Names of the up and running IPv4 interfaces named like a VPN ("utun", "ipsec", "ppp", "tun", "tap",
  // "wg"), not counting addresses in 100.64.0.0/10 or 169.254.0.0/16; sorted, distinct; empty when the
  // interface list cannot be read.
  static std::vector<std::string> activeVPNInterfaces();

  // The local interface the system would route to the dotted-quad address through ("lo" for a loopback
  // source); none when the address does not parse or no route is found.
  static std::optional<std::string> routeInterface(const std::string& ipv4);
};
