#pragma once
// Interface-name rules. The macOS prefixes stay; the Linux names of the same links are added.

#include <string_view>

namespace qv::netif {

// "bridge*" (macOS) and "br*" (Linux).
bool isBridgeName(std::string_view name);
// "thunderbolt*": the Linux thunderbolt-net interface.
bool isThunderboltName(std::string_view name);
// Wired ports: "en*", "eth*", and the Linux "usb*" of USB network links.
bool isWiredName(std::string_view name);
// Wireless ports: the Linux "wl*" (macOS names them "en*").
bool isWirelessName(std::string_view name);
// Every name macOS gives as "en*": wired or wireless.
bool isNetworkPortName(std::string_view name);

}  // namespace qv::netif
