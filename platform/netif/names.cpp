#include "platform/netif/names.h"

namespace qv::netif {

bool isBridgeName(std::string_view name) { return name.starts_with("bridge") || name.starts_with("br"); }

bool isThunderboltName(std::string_view name) { return name.starts_with("thunderbolt"); }

bool isWiredName(std::string_view name) {
  return name.starts_with("en") || name.starts_with("eth") || name.starts_with("usb");
}

bool isWirelessName(std::string_view name) { return name.starts_with("wl"); }

bool isNetworkPortName(std::string_view name) { return isWiredName(name) || isWirelessName(name); }

}  // namespace qv::netif
