#pragma once
// The driver's JSON lines for local links, discovered receivers, connect requests and path probes.

#include <optional>
#include <string>
#include <vector>

#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/discovered_receiver.h"
#include "sender/service/types/local_link_interface.h"

std::string interfacesLine(const std::vector<KXLocalLinkInterface>& links);
std::string receiversLine(const std::vector<KXDiscoveredReceiver>& receivers);
std::string triggerLine(int session, bool bindsReceiver, bool useLocalPIN);
// One "probe" line per candidate to `receiverIP`, then the "bestPath" line for `preference`.
std::vector<std::string> probeLines(const std::string& receiverIP, std::uint16_t port,
                                    KXConnectionPathPreference preference);
