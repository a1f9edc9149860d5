#pragma once
// One receiver found by service discovery, and how stored receiver references name it.

#include <optional>
#include <string>
#include <vector>

#include "sender/model/transport_kind.h"

struct KXDiscoveredReceiver {
  std::string serviceName;
  std::string receiverName;  // the service name when the record names none
  std::string receiverID;    // canonical upper-case UUID text, or empty
  std::string preferredIP;   // never empty in a listed receiver
  std::string thunderboltIP;
  std::string usbIP;
  std::string networkIP;
  std::string ethernetIP;
  std::string wifiIP;
  std::vector<std::string> resolvedIPv4Addresses;  // unique, ascending as text
  std::string panelSummary;
  int panelWidth = 0;
  int panelHeight = 0;
  std::string version;
  bool supportsHEVCDecode = false;
  std::optional<std::string> hostName;
  std::optional<bool> supportsHEVCSoftwareDecode;
  // A pending request of the receiver that a sender connect to it.
  std::string connectRequestToken;
  std::string connectTargetSenderID;
  bool connectUsesPairingPIN = false;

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
  // "<short host> (<addresses>) · <panel>": one bare address, or each labelled (TB, USB, ETH, Wi-Fi, NET).
  std::string displayText() const;

  bool operator==(const KXDiscoveredReceiver&) const = default;
};
