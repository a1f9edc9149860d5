// The receiver addresses worth trying over each local link, in priority order.
#include <algorithm>

#include "sender/service/types/connection_diagnostics.h"

namespace {

using Diagnostics = KXConnectionDiagnostics;

// Leading bits two addresses share (32 when equal).
int sharedPrefixBits(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  int bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (a[i] == b[i]) {
      bits += 8;
      continue;
    }
    for (int bit = 7; bit >= 0 && ((a[i] >> bit) & 1) == ((b[i] >> bit) & 1); --bit) ++bits;
    return bits;
  }
  return bits;
}

// Whether some other interface with a routable address of its own has `address` on its subnet.
bool claimedByOther(const std::string& address, std::string_view localIP,
                    const std::vector<Diagnostics::LocalInterface>& others) {
  return std::any_of(others.begin(), others.end(), [&](const Diagnostics::LocalInterface& other) {
    return Diagnostics::ipv4Octets(other.ip) && other.ip != localIP && !Diagnostics::isIPv4LinkLocal(other.ip) &&
           Diagnostics::isOnSameIPv4Subnet(other.ip, other.netmask, address);
  });
}

std::vector<std::string> pool(const KXDiscoveredReceiver& r) {
  std::vector<std::string> all{r.thunderboltIP, r.usbIP, r.ethernetIP, r.wifiIP, r.networkIP, r.preferredIP};
  all.insert(all.end(), r.resolvedIPv4Addresses.begin(), r.resolvedIPv4Addresses.end());
  return Diagnostics::uniqueIPv4Addresses(all);
}

template <class T, class Keep>
std::vector<T> filtered(const std::vector<T>& items, Keep keep) {
  std::vector<T> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out), keep);
  return out;
}

std::vector<std::string> lanPeers(KXConnectionPathKind kind, const KXDiscoveredReceiver& receiver,
                                  const std::string& localIP, const std::vector<std::string>& addresses) {
  const auto privateAddresses = filtered(addresses, [](const std::string& a) { return Diagnostics::isPrivateIPv4(a); });
  const auto local = Diagnostics::ipv4Octets(localIP);
  auto sameSlash24 = filtered(privateAddresses, [&](const std::string& a) {
    const auto o = Diagnostics::ipv4Octets(a);
    return local && o && std::equal(o->begin(), o->begin() + 3, local->begin());
  });
  std::vector<std::string> peers{kind == KXConnectionPathKind::ethernet ? receiver.ethernetIP : receiver.wifiIP};
  const auto& rest = sameSlash24.empty() ? privateAddresses : sameSlash24;
  peers.insert(peers.end(), rest.begin(), rest.end());
  return Diagnostics::uniqueIPv4Addresses(peers);
}

std::vector<std::string> linkLocalPeers(const std::string& first, const std::vector<std::string>& addresses) {
  std::vector<std::string> peers{first};
  const auto linkLocal = filtered(addresses, [](const std::string& a) { return Diagnostics::isIPv4LinkLocal(a); });
  peers.insert(peers.end(), linkLocal.begin(), linkLocal.end());
  return Diagnostics::uniqueIPv4Addresses(peers);
}

}  // namespace

std::vector<std::string> KXConnectionDiagnostics::staticBridgePeerAddresses(
    const KXDiscoveredReceiver& receiver, std::string_view localIP, const std::optional<std::string>& netmask,
    const std::vector<LocalInterface>& otherInterfaces) {
  const auto local = ipv4Octets(localIP);
  if (!local || isIPv4LinkLocal(localIP)) return {};
  const std::vector<std::string> excluded{receiver.networkIP, receiver.ethernetIP, receiver.wifiIP, receiver.usbIP};
  std::vector<std::string> listed{receiver.thunderboltIP};
  listed.insert(listed.end(), receiver.resolvedIPv4Addresses.begin(), receiver.resolvedIPv4Addresses.end());
  std::vector<std::string> kept = filtered(uniqueIPv4Addresses(listed), [&](const std::string& a) {
    const bool excludedAddress = std::find(excluded.begin(), excluded.end(), a) != excluded.end();
    return a != localIP && !isIPv4LinkLocal(a) && (a == receiver.thunderboltIP || !excludedAddress) &&
           isOnSameIPv4Subnet(localIP, netmask, a) && !claimedByOther(a, localIP, otherInterfaces);
  });
  std::stable_sort(kept.begin(), kept.end(), [&](const std::string& a, const std::string& b) {
    const bool aFirst = a == receiver.thunderboltIP;
    if (aFirst != (b == receiver.thunderboltIP)) return aFirst;
    return sharedPrefixBits(*ipv4Octets(a), *local) > sharedPrefixBits(*ipv4Octets(b), *local);
  });
  return kept;
}

std::vector<KXConnectionCandidate> KXConnectionDiagnostics::connectionCandidates(
    const KXDiscoveredReceiver& receiver, const std::vector<LocalInterface>& interfaces, const PathKinds& hardwareKinds) {
  const std::vector<std::string> addresses = pool(receiver);
  std::vector<KXConnectionCandidate> candidates;
  for (const LocalInterface& interface : interfaces) {
    const std::optional<KXConnectionPathKind> kind = pathKind(interface, hardwareKinds);
    if (!kind) continue;
    std::vector<std::string> peers;
    if (*kind == KXConnectionPathKind::ethernet || *kind == KXConnectionPathKind::wifi) {
      peers = lanPeers(*kind, receiver, interface.ip, addresses);
    } else if (*kind == KXConnectionPathKind::usb) {
      peers = linkLocalPeers(receiver.usbIP, addresses);
    } else if (isIPv4LinkLocal(interface.ip)) {
      peers = linkLocalPeers(receiver.thunderboltIP, addresses);
    } else {
      const auto others = filtered(interfaces, [&](const LocalInterface& i) { return i.name != interface.name; });
      peers = staticBridgePeerAddresses(receiver, interface.ip, interface.netmask, others);
    }
    for (const std::string& peer : peers) {
      KXConnectionCandidate candidate{*kind, interface.name, interface.ip, peer};
      if (peer != interface.ip && std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
        candidates.push_back(std::move(candidate));
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.localInterfaceName != b.localInterfaceName) return a.localInterfaceName < b.localInterfaceName;
    return a.receiverIP < b.receiverIP;
  });
  return candidates;
}
