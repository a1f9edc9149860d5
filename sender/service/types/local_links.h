#pragma once
// The sender's usable local links and the pure helpers that bind a session to a discovered receiver.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/netif/netif.h"
#include "sender/service/types/discovered_receiver.h"
#include "sender/service/types/local_link_interface.h"

// The usable links among `addresses`, in detection order. `thunderboltBridgeNames` is asked only for a
// bridge whose address is not link-local.
std::vector<KXLocalLinkInterface> detectLocalInterfaces(const std::vector<qv::netif::Ipv4Address>& addresses,
                                                        const std::function<std::set<std::string>()>& thunderboltBridgeNames);

// The usable links of this machine now, asking sysfs for Thunderbolt bridges at `now`; empty when the
// system's address list cannot be read.
std::vector<KXLocalLinkInterface> detectSystemLocalInterfaces(qv::dispatch::TimePoint now);

// 10/8, 172.16/12 and 192.168/16 by their text; never 169.254 or 127.
bool isLikelyLANIPv4(std::string_view ip);

// A network link whose address now belongs only to a Thunderbolt Bridge link moves to the bridge; nothing
// moves the other way.
KXTransportKind migratedTransportKind(KXTransportKind saved, const std::string& localIP,
                                      const std::vector<KXLocalLinkInterface>& interfaces);

struct KXThunderboltEndpoint {
  KXLocalLinkInterface local;
  std::string receiverIP;
};

// The first Thunderbolt Bridge link that reaches the receiver, and the address it reaches.
std::optional<KXThunderboltEndpoint> thunderboltEndpoint(const KXDiscoveredReceiver& receiver,
                                                         const std::vector<KXLocalLinkInterface>& interfaces);

// "a.b.c." of a four-part address text; none otherwise.
std::optional<std::string> ipv4Slash24Prefix(std::string_view ip);

// The non-link-local link on the receiver's /24, else the first non-link-local link, else the first link.
std::optional<KXLocalLinkInterface> bestLANInterface(const std::string& receiverIP,
                                                     const std::vector<KXLocalLinkInterface>& interfaces);

// A receiver with a Thunderbolt address, else one on a cable, else the first.
std::optional<KXDiscoveredReceiver> preferredDiscoveredReceiver(const std::vector<KXDiscoveredReceiver>& receivers);

// The receiver to bind while the remembered one is offline; none while it is listed.
std::optional<KXDiscoveredReceiver> fallbackReceiverForOfflineSelection(
    const std::string& selectedReceiverID, const std::vector<KXDiscoveredReceiver>& receivers,
    const std::set<std::string>& claimedReceiverIDs);
