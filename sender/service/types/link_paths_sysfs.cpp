// The system's bridges, its Thunderbolt links and the path kind of each link, read from sysfs.
#include <mutex>

#include "platform/netif/names.h"
#include "sender/service/types/connection_diagnostics.h"

namespace {

constexpr qv::dispatch::Duration kBridgeNamesLifetime = std::chrono::seconds(5);

struct BridgeNamesCache {
  std::mutex mutex;
  std::optional<std::set<std::string>> names;
  qv::dispatch::TimePoint taken;
  std::filesystem::path root;
};

BridgeNamesCache& bridgeNamesCache() {
  static BridgeNamesCache cache;
  return cache;
}

}  // namespace

std::vector<KXConnectionDiagnostics::BridgeConfiguration> KXConnectionDiagnostics::systemBridgeConfigurations(
    const qv::netif::Sysfs& sysfs) {
  std::vector<BridgeConfiguration> bridges;
  for (const std::string& name : sysfs.interfaces()) {
    if (sysfs.isBridge(name)) bridges.push_back({name, sysfs.bridgeMembers(name)});
  }
  return bridges;
}

std::set<std::string> KXConnectionDiagnostics::thunderboltBridgeInterfaceNames(qv::dispatch::TimePoint now,
                                                                                const qv::netif::Sysfs& sysfs) {
  BridgeNamesCache& cache = bridgeNamesCache();
  std::lock_guard lock(cache.mutex);
  const auto age = now - cache.taken;
  if (cache.names && cache.root == sysfs.root() && age >= qv::dispatch::Duration::zero() &&
      age < kBridgeNamesLifetime) {
    return *cache.names;
  }
  std::set<std::string> names;
  for (const BridgeConfiguration& bridge : systemBridgeConfigurations(sysfs)) {
    for (const std::string& member : bridge.memberNames) {
      if (sysfs.isThunderboltNet(member)) names.insert(bridge.name);
    }
  }
  for (const std::string& name : sysfs.interfaces()) {
    if (sysfs.isThunderboltNet(name)) names.insert(name);
  }
  cache.names = names;
  cache.taken = now;
  cache.root = sysfs.root();
  return names;
}

KXConnectionDiagnostics::PathKinds KXConnectionDiagnostics::hardwarePathKinds(qv::dispatch::TimePoint now,
                                                                              const qv::netif::Sysfs& sysfs) {
  PathKinds kinds;
  for (const std::string& name : sysfs.interfaces()) {
    switch (sysfs.classify(name)) {
      case qv::netif::LinkKind::Wireless: kinds[name] = KXConnectionPathKind::wifi; break;
      case qv::netif::LinkKind::Ethernet:
      case qv::netif::LinkKind::Usb: kinds[name] = KXConnectionPathKind::ethernet; break;
      default: break;
    }
  }
  for (const std::string& name : thunderboltBridgeInterfaceNames(now, sysfs)) {
    kinds[name] = KXConnectionPathKind::thunderbolt;
  }
  return kinds;
}

std::optional<KXConnectionPathKind> KXConnectionDiagnostics::pathKind(const LocalInterface& interface,
                                                                      const PathKinds& hardwareKinds) {
  std::set<std::string> thunderboltNames;
  for (const auto& [name, kind] : hardwareKinds) {
    if (kind == KXConnectionPathKind::thunderbolt) thunderboltNames.insert(name);
  }
  if (isThunderboltBridgeInterface(interface.name, interface.ip, thunderboltNames))
    return KXConnectionPathKind::thunderbolt;
  if (isDirectLinkInterface(interface.name, interface.ip)) return KXConnectionPathKind::usb;
  const auto hardware = hardwareKinds.find(interface.name);
  const bool privateAddress = isPrivateIPv4(interface.ip);
  if (hardware != hardwareKinds.end() && privateAddress &&
      (hardware->second == KXConnectionPathKind::wifi || hardware->second == KXConnectionPathKind::ethernet))
    return hardware->second;
  if (qv::netif::isNetworkPortName(interface.name) && privateAddress) return KXConnectionPathKind::ethernet;
  return std::nullopt;
}
