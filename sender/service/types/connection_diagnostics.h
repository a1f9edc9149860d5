#pragma once
// Local IPv4 interfaces and the link-drop helpers the session and the configuration checks share.
// Every operation may be called from any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/netif/netif.h"
#include "sender/service/types/discovered_receiver.h"
#include "sender/model/link_drop_kind.h"
#include "sender/service/types/path_kind.h"
#include "sender/service/types/probe_error.h"

class KXConnectionDiagnostics {
 public:
  KXConnectionDiagnostics() = delete;

  struct LocalInterface {
    std::string name;
    std::string ip;
    std::optional<std::string> netmask;
    bool operator==(const LocalInterface&) const = default;
  };

  // One bridge of the system: its name and its member links, sorted.
  struct BridgeConfiguration {
    std::string name;
    std::vector<std::string> memberNames;
    bool operator==(const BridgeConfiguration&) const = default;
  };

  using WallClock = std::chrono::system_clock::time_point;
  using PathKinds = std::map<std::string, KXConnectionPathKind>;

  // IPv4 text helpers. An address is exactly four "."-separated decimal octets 0-255.
  static std::optional<std::array<int, 4>> ipv4Octets(std::string_view text);
  static bool isIPv4LinkLocal(std::string_view ip);
  static bool isPrivateIPv4(std::string_view ip);
  // The netmask when it is an address other than 0.0.0.0, else /24.
  static bool isOnSameIPv4Subnet(std::string_view localIP, const std::optional<std::string>& netmask,
                                 std::string_view candidate);
  // The first occurrence of each text that is an address, in order.
  static std::vector<std::string> uniqueIPv4Addresses(const std::vector<std::string>& texts);
  // A wired or wireless port name with a well-formed 169.254.x.y address.
  static bool isDirectLinkInterface(std::string_view name, std::string_view ip);
  // An address whose first octet is neither 0 nor 127, on a link the bridge-name set names, or on a
  // bridge-named link with a link-local address.
  static bool isThunderboltBridgeInterface(std::string_view name, std::string_view ip,
                                           const std::set<std::string>& thunderboltBridgeNames);

  // Sysfs readings (empty when sysfs cannot be read).
  static std::vector<BridgeConfiguration> systemBridgeConfigurations(const qv::netif::Sysfs& sysfs = qv::netif::Sysfs());
  // Bridges with a thunderbolt-net member and the thunderbolt-net links themselves; one reading is kept
  // for 5 s of `now` (a reading of another sysfs root, or a clock gone backwards, reads again).
  static std::set<std::string> thunderboltBridgeInterfaceNames(qv::dispatch::TimePoint now,
                                                               const qv::netif::Sysfs& sysfs = qv::netif::Sysfs());
  // wireless → wifi, an Ethernet or USB network device → ethernet, then every Thunderbolt link → thunderbolt.
  static PathKinds hardwarePathKinds(qv::dispatch::TimePoint now, const qv::netif::Sysfs& sysfs = qv::netif::Sysfs());
  // The path an interface offers; none when it offers no path.
  static std::optional<KXConnectionPathKind> pathKind(const LocalInterface& interface, const PathKinds& hardwareKinds);

  // Receiver addresses a bridge with the static address `localIP` reaches, best first.
  static std::vector<std::string> staticBridgePeerAddresses(const KXDiscoveredReceiver& receiver,
                                                            std::string_view localIP,
                                                            const std::optional<std::string>& netmask,
                                                            const std::vector<LocalInterface>& otherInterfaces);
  // Every (path, interface, local address, receiver address) worth trying, in priority order.
  static std::vector<KXConnectionCandidate> connectionCandidates(const KXDiscoveredReceiver& receiver,
                                                                 const std::vector<LocalInterface>& interfaces,
                                                                 const PathKinds& hardwareKinds);

  // Connects over the candidate's interface and local address, sends `payloadBytes` of 0x40 filler frames,
  // shuts its sending side and waits for the receiver to close (whatever it sends is dropped): the
  // throughput is of bytes the receiver read. Blocks for up to twice `timeout`. Throws KXConnectionProbeError.
  static KXConnectionMeasurement probe(const KXConnectionCandidate& candidate, std::uint16_t port,
                                       std::int64_t payloadBytes, std::chrono::duration<double> timeout);
  // The best allowed measurement: near the best throughput, then latency, path kind and throughput.
  static std::optional<KXConnectionMeasurement> selectBestMeasurement(
      const std::vector<KXConnectionMeasurement>& measurements, KXConnectionPathPreference preference);

  // The IPv4 addresses of interfaces that are up and not loopback, one entry per address, in the system's
  // order; empty when the list cannot be read.
  static std::vector<LocalInterface> currentIPv4Interfaces();

  // The name of the first interface holding `localIP`; none for an empty address or no match.
  static std::optional<std::string> interfaceName(std::string_view localIP,
                                                  const std::vector<LocalInterface>& interfaces);

  // The host to dial: a "169.254." receiver without a scope gets "%" and the name of the interface that
  // holds `localIP` appended; any other receiver address, or a local address no interface holds, is
  // returned unchanged.
  static std::string scopedReceiverHost(const std::string& receiverIP, std::string_view localIP,
                                        const std::vector<LocalInterface>& interfaces);

  // The times t, in order, with 0 <= now - t <= window.
  static std::vector<WallClock> recentDrops(const std::vector<WallClock>& drops, WallClock now,
                                            std::chrono::duration<double> window);

  // peerUnreachable while some interface still holds `localIP`, else interfaceGone.
  static KXLinkDropKind linkDropKind(std::string_view localIP, const std::vector<LocalInterface>& interfaces);
};
