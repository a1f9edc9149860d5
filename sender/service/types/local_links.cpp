#include "sender/service/types/local_links.h"

#include <algorithm>
#include <charconv>

#include "platform/netif/names.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/texts/plain_text.h"

namespace {

using Diagnostics = KXConnectionDiagnostics;

std::vector<std::string_view> nonEmptyParts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    if (dot > start) parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

std::optional<int> integer(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool skippedName(std::string_view name) {
  return name.starts_with("lo") || name.starts_with("utun") || name.starts_with("awdl") || name.starts_with("llw");
}

std::optional<KXTransportKind> linkKind(const qv::netif::Ipv4Address& entry,
                                        const std::function<std::set<std::string>()>& thunderboltBridgeNames) {
  const std::string& name = entry.interface;
  // A link-local bridge is a Thunderbolt Bridge by its address; only other links need the sysfs reading.
  const bool bridgeByAddress = qv::netif::isBridgeName(name) && Diagnostics::isIPv4LinkLocal(entry.address);
  const std::set<std::string> names = bridgeByAddress ? std::set<std::string>{} : thunderboltBridgeNames();
  if (Diagnostics::isThunderboltBridgeInterface(name, entry.address, names)) return KXTransportKind::thunderboltBridge;
  if (Diagnostics::isDirectLinkInterface(name, entry.address)) return KXTransportKind::networkLink;
  if (skippedName(name) || !(qv::netif::isNetworkPortName(name) || qv::netif::isBridgeName(name)) ||
      !isLikelyLANIPv4(entry.address))
    return std::nullopt;
  return KXTransportKind::networkLink;
}

}  // namespace

std::vector<KXLocalLinkInterface> detectLocalInterfaces(const std::vector<qv::netif::Ipv4Address>& addresses,
                                                        const std::function<std::set<std::string>()>& thunderboltBridgeNames) {
  std::vector<KXLocalLinkInterface> links;
  for (const qv::netif::Ipv4Address& entry : addresses) {
    if (!entry.up || entry.loopback) continue;
    if (auto kind = linkKind(entry, thunderboltBridgeNames))
      links.push_back({entry.interface, entry.address, *kind, entry.netmask});
  }
  std::stable_sort(links.begin(), links.end(), detectionOrderBefore);
  return links;
}

std::vector<KXLocalLinkInterface> detectSystemLocalInterfaces(qv::dispatch::TimePoint now) {
  const auto addresses = qv::netif::ipv4Addresses();
  if (!addresses) return {};
  return detectLocalInterfaces(*addresses, [now] { return Diagnostics::thunderboltBridgeInterfaceNames(now); });
}

bool isLikelyLANIPv4(std::string_view ip) {
  if (ip.starts_with("169.254.") || ip.starts_with("127.")) return false;
  if (ip.starts_with("10.") || ip.starts_with("192.168.")) return true;
  const auto parts = nonEmptyParts(ip);
  if (parts.size() != 4 || integer(parts[0]) != 172) return false;
  const auto second = integer(parts[1]);
  return second && *second >= 16 && *second <= 31;
}

KXTransportKind migratedTransportKind(KXTransportKind saved, const std::string& localIP,
                                      const std::vector<KXLocalLinkInterface>& interfaces) {
  if (saved == KXTransportKind::thunderboltBridge || localIP.empty()) return saved;
  const auto holds = [&](KXTransportKind kind) {
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [&](const auto& i) { return i.ip == localIP && i.transportKind == kind; });
  };
  if (holds(KXTransportKind::networkLink)) return saved;
  return holds(KXTransportKind::thunderboltBridge) ? KXTransportKind::thunderboltBridge : saved;
}

std::optional<KXThunderboltEndpoint> thunderboltEndpoint(const KXDiscoveredReceiver& receiver,
                                                         const std::vector<KXLocalLinkInterface>& interfaces) {
  std::vector<Diagnostics::LocalInterface> others;
  for (const auto& i : interfaces) {
    if (i.transportKind == KXTransportKind::networkLink) others.push_back({i.name, i.ip, i.netmask});
  }
  for (const auto& bridge : interfaces) {
    if (bridge.transportKind != KXTransportKind::thunderboltBridge) continue;
    if (Diagnostics::isIPv4LinkLocal(bridge.ip)) {
      if (Diagnostics::isIPv4LinkLocal(receiver.thunderboltIP)) return KXThunderboltEndpoint{bridge, receiver.thunderboltIP};
      continue;
    }
    const auto peers = Diagnostics::staticBridgePeerAddresses(receiver, bridge.ip, bridge.netmask, others);
    if (!peers.empty()) return KXThunderboltEndpoint{bridge, peers.front()};
  }
  return std::nullopt;
}

std::optional<std::string> ipv4Slash24Prefix(std::string_view ip) {
  const auto parts = nonEmptyParts(kxTrimmedText(ip));
  if (parts.size() != 4) return std::nullopt;
  std::string prefix;
  for (std::size_t i = 0; i < 3; ++i) prefix.append(parts[i]).append(".");
  return prefix;
}

std::optional<KXLocalLinkInterface> bestLANInterface(const std::string& receiverIP,
                                                     const std::vector<KXLocalLinkInterface>& interfaces) {
  std::vector<KXLocalLinkInterface> candidates;
  std::copy_if(interfaces.begin(), interfaces.end(), std::back_inserter(candidates),
               [](const auto& i) { return !i.ip.starts_with("169.254."); });
  if (const auto prefix = ipv4Slash24Prefix(receiverIP)) {
    for (const auto& c : candidates) {
      if (ipv4Slash24Prefix(c.ip) == prefix) return c;
    }
  }
  if (!candidates.empty()) return candidates.front();
  if (!interfaces.empty()) return interfaces.front();
  return std::nullopt;
}

std::optional<KXDiscoveredReceiver> preferredDiscoveredReceiver(const std::vector<KXDiscoveredReceiver>& receivers) {
  if (receivers.empty()) return std::nullopt;
  for (const auto& r : receivers) {
    if (!r.thunderboltIP.empty()) return r;
  }
  for (const auto& r : receivers) {
    if (!r.usbIP.empty() || r.preferredIP.starts_with("169.254.")) return r;
  }
  return receivers.front();
}

std::optional<KXDiscoveredReceiver> fallbackReceiverForOfflineSelection(
    const std::string& selectedReceiverID, const std::vector<KXDiscoveredReceiver>& receivers,
    const std::set<std::string>& claimedReceiverIDs) {
  if (selectedReceiverID.empty()) return std::nullopt;
  if (std::any_of(receivers.begin(), receivers.end(),
                  [&](const auto& r) { return r.matchesPersistedIdentity(selectedReceiverID); }))
    return std::nullopt;
  std::vector<KXDiscoveredReceiver> unclaimed;
  std::copy_if(receivers.begin(), receivers.end(), std::back_inserter(unclaimed), [&](const auto& r) {
    return std::none_of(claimedReceiverIDs.begin(), claimedReceiverIDs.end(),
                        [&](const std::string& id) { return r.matchesPersistedIdentity(id); });
  });
  return preferredDiscoveredReceiver(unclaimed);
}
