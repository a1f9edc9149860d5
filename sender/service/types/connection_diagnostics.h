#pragma once
// Local IPv4 interfaces and the link-drop helpers the session and the configuration checks share.
// Every operation may be called from any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sender/service/types/link_drop_kind.h"

class KXConnectionDiagnostics {
 public:
  KXConnectionDiagnostics() = delete;

  struct LocalInterface {
    std::string name;
    std::string ip;
    std::optional<std::string> netmask;
    bool operator==(const LocalInterface&) const = default;
  };

  using WallClock = std::chrono::system_clock::time_point;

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
