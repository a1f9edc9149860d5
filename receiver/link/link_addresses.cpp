#include "receiver/link/link_addresses.h"

#include "platform/netif/names.h"
#include "receiver/log/log.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

struct ipv4_octets {
  unsigned value[4];
};

// Strict dotted decimal: four groups of one to three digits, each at most 255, nothing else.
std::optional<ipv4_octets> parse_ipv4(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  ipv4_octets octets{};
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') {
      return std::nullopt;
    }
    unsigned number = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) {
      number = number * 10 + static_cast<unsigned>(*p++ - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || number > 255) {
      return std::nullopt;
    }
    octets.value[i] = number;
  }
  if (*p != '\0') {
    return std::nullopt;
  }
  return octets;
}

int put_address(const std::string& address, char* out, size_t size) {
  if (out == nullptr || size == 0) {
    return -1;
  }
  if (address.size() >= size) {
    out[0] = '\0';
    return -1;
  }
  std::memcpy(out, address.c_str(), address.size() + 1);
  return 0;
}

int none(char* out, size_t size) {
  if (out != nullptr && size > 0) {
    out[0] = '\0';
  }
  return -1;
}

bool is_thunderbolt_candidate_name(const std::string& name) {
  return qv::netif::isBridgeName(name) || qv::netif::isThunderboltName(name);
}

bool is_thunderbolt_bridge(const qv::netif::Sysfs& sysfs, const std::string& name) {
  return sysfs.isThunderboltNet(name) ||
         kx_link_addresses_bridge_config_is_thunderbolt("", sysfs.thunderboltMemberCount(name));
}

// Kind 1 (Ethernet) or 2 (Wi-Fi) of an interface; 0 for any other link. A USB network adapter counts as
// Ethernet. Without a sysfs entry the name decides.
int lan_kind(const qv::netif::Sysfs& sysfs, const std::string& name) {
  using qv::netif::LinkKind;
  switch (sysfs.classify(name)) {
    case LinkKind::Ethernet:
    case LinkKind::Usb:
      return KX_LINK_KIND_ETHERNET;
    case LinkKind::Wireless:
      return KX_LINK_KIND_WIFI;
    case LinkKind::Unknown:
      if (qv::netif::isWirelessName(name)) {
        return KX_LINK_KIND_WIFI;
      }
      return qv::netif::isWiredName(name) ? KX_LINK_KIND_ETHERNET : 0;
    default:
      return 0;
  }
}

int get_lan_ip_for_kind(const kx_link_snapshot* net, char* out, size_t size, int kind) {
  for (const auto& entry : net->addresses) {
    if (entry.interface.empty() || lan_kind(net->sysfs, entry.interface) != kind) {
      continue;
    }
    if (kx_link_addresses_is_private_ipv4(entry.address.c_str())) {
      return put_address(entry.address, out, size);
    }
  }
  return none(out, size);
}

template <typename Find>
int probe_live(Find find, char* out, size_t size) {
  kx_link_snapshot net;
  if (kx_link_addresses_snapshot_take(&net) != 0) {
    return none(out, size);
  }
  return find(&net, out, size);
}

}  // namespace

bool kx_link_addresses_is_link_local_ipv4(const char* text) {
  const auto octets = parse_ipv4(text);
  return octets && octets->value[0] == 169 && octets->value[1] == 254;
}

bool kx_link_addresses_is_private_ipv4(const char* text) {
  const auto octets = parse_ipv4(text);
  if (!octets) {
    return false;
  }
  const unsigned a = octets->value[0];
  const unsigned b = octets->value[1];
  return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool kx_link_addresses_bridge_address_is_thunderbolt(const char* ifname, const char* address, bool is_thunderbolt_bridge) {
  if (ifname == nullptr || !is_thunderbolt_candidate_name(ifname)) {
    return false;
  }
  const auto octets = parse_ipv4(address);
  if (!octets || octets->value[0] == 0 || octets->value[0] == 127) {
    return false;
  }
  return is_thunderbolt_bridge || kx_link_addresses_is_link_local_ipv4(address);
}

bool kx_link_addresses_bridge_config_is_thunderbolt(const char* auto_option, int thunderbolt_member_count) {
  return thunderbolt_member_count > 0 ||
         (auto_option != nullptr && std::strcmp(auto_option, KX_LINK_THUNDERBOLT_AUTO_OPTION) == 0);
}

int kx_link_addresses_snapshot_take(kx_link_snapshot* net) {
  auto addresses = qv::netif::ipv4Addresses();
  if (!addresses) {
    return -1;
  }
  net->addresses = std::move(*addresses);
  return 0;
}

int kx_link_addresses_find_tb_ip(const kx_link_snapshot* net, char* out, size_t size) {
  // A link-local bridge address needs no further test.
  for (const auto& entry : net->addresses) {
    if (is_thunderbolt_candidate_name(entry.interface) && kx_link_addresses_is_link_local_ipv4(entry.address.c_str())) {
      return put_address(entry.address, out, size);
    }
  }
  // A statically addressed bridge counts only when it is the Thunderbolt Bridge.
  for (const auto& entry : net->addresses) {
    if (!is_thunderbolt_candidate_name(entry.interface) || !entry.up ||
        kx_link_addresses_is_link_local_ipv4(entry.address.c_str())) {
      continue;
    }
    const bool thunderbolt = is_thunderbolt_bridge(net->sysfs, entry.interface);
    if (kx_link_addresses_bridge_address_is_thunderbolt(entry.interface.c_str(), entry.address.c_str(), thunderbolt)) {
      return put_address(entry.address, out, size);
    }
  }
  return none(out, size);
}

int kx_link_addresses_find_link_local_ip(const kx_link_snapshot* net, char* out, size_t size) {
  for (const auto& entry : net->addresses) {
    if (qv::netif::isNetworkPortName(entry.interface) && kx_link_addresses_is_link_local_ipv4(entry.address.c_str())) {
      return put_address(entry.address, out, size);
    }
  }
  return none(out, size);
}

int kx_link_addresses_find_ethernet_ip(const kx_link_snapshot* net, char* out, size_t size) {
  return get_lan_ip_for_kind(net, out, size, KX_LINK_KIND_ETHERNET);
}

int kx_link_addresses_find_wifi_ip(const kx_link_snapshot* net, char* out, size_t size) {
  return get_lan_ip_for_kind(net, out, size, KX_LINK_KIND_WIFI);
}

int kx_link_addresses_find_lan_ip(const kx_link_snapshot* net, char* out, size_t size) {
  if (kx_link_addresses_find_ethernet_ip(net, out, size) == 0) {
    return 0;
  }
  return kx_link_addresses_find_wifi_ip(net, out, size);
}

int kx_link_addresses_get_tb_ip(char* out, size_t size) { return probe_live(kx_link_addresses_find_tb_ip, out, size); }

int kx_link_addresses_get_link_local_ip(char* out, size_t size) { return probe_live(kx_link_addresses_find_link_local_ip, out, size); }

int kx_link_addresses_get_lan_ip(char* out, size_t size) { return probe_live(kx_link_addresses_find_lan_ip, out, size); }

int kx_link_addresses_get_ethernet_ip(char* out, size_t size) { return probe_live(kx_link_addresses_find_ethernet_ip, out, size); }

int kx_link_addresses_get_wifi_ip(char* out, size_t size) { return probe_live(kx_link_addresses_find_wifi_ip, out, size); }

void kx_link_addresses_probe(kx_link_addresses* out) {
  *out = kx_link_addresses{};
  kx_link_addresses_get_tb_ip(out->thunderbolt, sizeof out->thunderbolt);
  kx_link_addresses_get_link_local_ip(out->link_local, sizeof out->link_local);
  kx_link_addresses_get_lan_ip(out->lan, sizeof out->lan);
  kx_link_addresses_get_ethernet_ip(out->ethernet, sizeof out->ethernet);
  kx_link_addresses_get_wifi_ip(out->wifi, sizeof out->wifi);
  const char* preferred = out->thunderbolt[0] != '\0'  ? out->thunderbolt
                          : out->link_local[0] != '\0' ? out->link_local
                                                       : out->lan;
  std::snprintf(out->preferred, sizeof out->preferred, "%s", preferred);
}

void kx_link_addresses_print_startup(const kx_link_addresses* a, int port) {
  if (a->thunderbolt[0] != '\0')
    std::printf("KXReceiver: Thunderbolt Bridge IP = %s\n", a->thunderbolt);
  else
    std::printf("KXReceiver: warning, no Thunderbolt Bridge IP detected\n");
  if (a->link_local[0] != '\0')
    std::printf("KXReceiver: Direct USB-NCM IP = %s\n", a->link_local);
  else
    std::printf("KXReceiver: warning, no direct USB-NCM/link-local IP detected\n");
  if (a->lan[0] != '\0')
    std::printf("KXReceiver: Local network IP = %s\n", a->lan);
  else
    std::printf("KXReceiver: warning, no LAN IP detected (RFC1918 IPv4)\n");
  if (a->ethernet[0] != '\0') std::printf("KXReceiver: Ethernet IP = %s\n", a->ethernet);
  if (a->wifi[0] != '\0') std::printf("KXReceiver: Wi-Fi IP = %s\n", a->wifi);
  if (port != 0) kx_link_addresses_print_listening(port);
  std::fflush(stdout);
}

void kx_link_addresses_print_listening(int port) {
  std::printf("KXReceiver: listening on TCP port %d\n", port);
  std::fflush(stdout);
}

void kx_link_addresses_print_changed(const kx_link_addresses* a) {
  if (a->thunderbolt[0] != '\0') kx_log_info(KX_LOG_MAIN, "Thunderbolt Bridge IP = %s", a->thunderbolt);
  if (a->link_local[0] != '\0') kx_log_info(KX_LOG_MAIN, "Direct USB-NCM IP = %s", a->link_local);
  if (a->lan[0] != '\0') kx_log_info(KX_LOG_MAIN, "Local network IP = %s", a->lan);
  if (a->ethernet[0] != '\0') kx_log_info(KX_LOG_MAIN, "Ethernet IP = %s", a->ethernet);
  if (a->wifi[0] != '\0') kx_log_info(KX_LOG_MAIN, "Wi-Fi IP = %s", a->wifi);
}

bool kx_link_addresses_equal(const kx_link_addresses* a, const kx_link_addresses* b) {
  return std::strcmp(a->thunderbolt, b->thunderbolt) == 0 && std::strcmp(a->link_local, b->link_local) == 0 &&
         std::strcmp(a->lan, b->lan) == 0 && std::strcmp(a->ethernet, b->ethernet) == 0 &&
         std::strcmp(a->wifi, b->wifi) == 0 && std::strcmp(a->preferred, b->preferred) == 0;
}

const char* kx_link_addresses_label_key(const kx_link_addresses* a) {
  if (a->thunderbolt[0] != '\0') return "receiver.ui.ip_thunderbolt_bridge";
  if (a->link_local[0] != '\0') return "receiver.ui.ip_usb_cable";
  if (a->lan[0] != '\0') return "receiver.ui.ip_network";
  return "receiver.ui.ip_none";
}
