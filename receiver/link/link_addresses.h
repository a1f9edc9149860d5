#pragma once
// Link addresses the receiver advertises: one IPv4 address for each kind of link to a sender.
// Every probe writes a dotted-decimal address into out and returns 0, or returns -1 and leaves out empty.

#include "platform/netif/netif.h"

#include <cstddef>
#include <vector>

// What the probes look at: the system's IPv4 addresses and the sysfs that classifies their links.
struct kx_link_snapshot {
  std::vector<qv::netif::Ipv4Address> addresses;
  qv::netif::Sysfs sysfs;
};

enum kx_link_kind { KX_LINK_KIND_ETHERNET = 1, KX_LINK_KIND_WIFI = 2 };

// The Thunderbolt Bridge automatic option that marks a bridge as the Thunderbolt Bridge.
inline constexpr const char* KX_LINK_THUNDERBOLT_AUTO_OPTION = "thunderbolt-bridge";

// Probes of the live system: 0 with the address in `out`, or -1 with `out` empty, which is an answer too.
int kx_link_addresses_get_tb_ip(char* out, size_t size);
int kx_link_addresses_get_link_local_ip(char* out, size_t size);
int kx_link_addresses_get_lan_ip(char* out, size_t size);
int kx_link_addresses_get_ethernet_ip(char* out, size_t size);
int kx_link_addresses_get_wifi_ip(char* out, size_t size);

// 0, or -1 when the system's interface list cannot be read.
[[nodiscard]] int kx_link_addresses_snapshot_take(kx_link_snapshot* net);

// The same probes over a snapshot.
[[nodiscard]] int kx_link_addresses_find_tb_ip(const kx_link_snapshot* net, char* out, size_t size);
[[nodiscard]] int kx_link_addresses_find_link_local_ip(const kx_link_snapshot* net, char* out, size_t size);
[[nodiscard]] int kx_link_addresses_find_lan_ip(const kx_link_snapshot* net, char* out, size_t size);
[[nodiscard]] int kx_link_addresses_find_ethernet_ip(const kx_link_snapshot* net, char* out, size_t size);
[[nodiscard]] int kx_link_addresses_find_wifi_ip(const kx_link_snapshot* net, char* out, size_t size);

// Four dotted numbers, the first two 169 and 254, each number at most 255.
[[nodiscard]] bool kx_link_addresses_is_link_local_ipv4(const char* text);
// 10/8, 172.16/12 or 192.168/16.
[[nodiscard]] bool kx_link_addresses_is_private_ipv4(const char* text);
// A bridge (or thunderbolt-net) interface name, four octets of at most 255, first octet neither 0 nor 127,
// and the bridge known to be the Thunderbolt Bridge or the address link-local.
[[nodiscard]] bool kx_link_addresses_bridge_address_is_thunderbolt(const char* ifname, const char* address,
                                                                   bool is_thunderbolt_bridge);
// A Thunderbolt member, or the automatic option "thunderbolt-bridge". Linux bridges carry no automatic option;
// callers pass "".
[[nodiscard]] bool kx_link_addresses_bridge_config_is_thunderbolt(const char* auto_option,
                                                                  int thunderbolt_member_count);


inline constexpr std::size_t KX_ADDRESS_CHARS = 64;

struct kx_link_addresses {
  char thunderbolt[KX_ADDRESS_CHARS] = {};
  char link_local[KX_ADDRESS_CHARS] = {};
  char lan[KX_ADDRESS_CHARS] = {};
  char ethernet[KX_ADDRESS_CHARS] = {};
  char wifi[KX_ADDRESS_CHARS] = {};
  char preferred[KX_ADDRESS_CHARS] = {};  // empty when no address is known
};

// Probes the five addresses and picks the preferred one: Thunderbolt Bridge, else link-local, else LAN.
void kx_link_addresses_probe(kx_link_addresses* out);
// The start-up lines on standard output; port 0 (any free port) leaves out the listening line, which
// follows once the listener has its port.
void kx_link_addresses_print_startup(const kx_link_addresses* addresses, int port);
void kx_link_addresses_print_listening(int port);
// The change lines on standard error.
void kx_link_addresses_print_changed(const kx_link_addresses* addresses);
[[nodiscard]] bool kx_link_addresses_equal(const kx_link_addresses* a, const kx_link_addresses* b);
// The status screen's address label key: the first link kind that has an address.
const char* kx_link_addresses_label_key(const kx_link_addresses* addresses);
