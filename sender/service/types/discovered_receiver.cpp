#include "sender/service/types/discovered_receiver.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "sender/texts/plain_text.h"

std::string KXDiscoveredReceiver::ip(KXTransportKind kind, const std::string& localInterfaceIP) const {
  if (kind == KXTransportKind::thunderboltBridge) return thunderboltIP.empty() ? preferredIP : thunderboltIP;
  if (localInterfaceIP.starts_with("169.254.") && !usbIP.empty()) return usbIP;
  return networkIP.empty() ? preferredIP : networkIP;
}

std::string KXDiscoveredReceiver::stableIdentity() const {
  return receiverID.empty() ? "service:" + serviceName : "receiver:" + receiverID;
}

bool KXDiscoveredReceiver::matchesPersistedIdentity(const std::string& reference) const {
  const std::string r = kxAsciiLowercased(kxTrimmedText(reference));
  if (r.empty()) return false;
  const std::string service = kxAsciiLowercased(serviceName);
  for (const std::string& accepted :
       {kxAsciiLowercased(stableIdentity()), service + "|" + kxAsciiLowercased(preferredIP),
        kxAsciiLowercased(receiverID), service, "service:" + service}) {
    if (r == accepted) return true;
  }
  std::string_view rest(r);
  while (rest.starts_with('|')) rest.remove_prefix(1);
  const std::string_view first = rest.substr(0, rest.find('|'));
  return !first.empty() && first == service;
}

std::optional<std::string> KXDiscoveredReceiver::shortHostName() const {
  if (!hostName || hostName->empty()) return std::nullopt;
  std::string_view name(*hostName);
  if (name.ends_with('.')) name.remove_suffix(1);
  while (name.starts_with('.')) name.remove_prefix(1);
  const std::string_view first = name.substr(0, name.find('.'));
  if (first.empty()) return std::nullopt;
  return std::string(first);
}

std::string KXDiscoveredReceiver::displayText() const {
  std::vector<std::pair<const char*, const std::string*>> labelled;
  for (const auto& item : {std::pair{"TB", &thunderboltIP}, {"USB", &usbIP}, {"ETH", &ethernetIP},
                           {"Wi-Fi", &wifiIP}, {"NET", &networkIP}}) {
    const std::string& address = *item.second;
    if (address.empty()) continue;
    if (std::any_of(labelled.begin(), labelled.end(), [&](const auto& seen) { return *seen.second == address; }))
      continue;
    labelled.push_back(item);
  }
  std::string addresses;
  if (labelled.empty()) {
    addresses = preferredIP;
  } else if (labelled.size() == 1) {
    addresses = *labelled.front().second;
  } else {
    for (const auto& [label, address] : labelled)
      addresses += (addresses.empty() ? "" : " · ") + std::string(label) + " " + *address;
  }
  std::string text = shortHostName() ? *shortHostName() + " (" + addresses + ")" : addresses;
  if (!panelSummary.empty()) text += " · " + panelSummary;
  return text;
}
