#pragma once
// Link addresses the receiver advertises: one IPv4 address for each kind of link to a sender.
// Every probe writes a dotted-decimal address into out and returns 0, or returns -1 and leaves out empty.

#include "platform/netif/netif.h"

#include <cstddef>
#include <vector>

// What the probes look at: the system's IPv4 addresses and the sysfs that classifies their links.
struct kx_net_snapshot {
  std::vector<qv::netif::Ipv4Address> addresses;
  qv::netif::Sysfs sysfs;
};

enum kx_net_lan_kind { KX_NET_KIND_ETHERNET = 1, KX_NET_KIND_WIFI = 2 };

// The Thunderbolt Bridge automatic option that marks a bridge as the Thunderbolt Bridge.
inline constexpr const char* KX_NET_THUNDERBOLT_AUTO_OPTION = "thunderbolt-bridge";

// Probes of the live system.
int kx_net_get_tb_ip(char* out, size_t size);
int kx_net_get_link_local_ip(char* out, size_t size);
int kx_net_get_lan_ip(char* out, size_t size);
int kx_net_get_ethernet_ip(char* out, size_t size);
int kx_net_get_wifi_ip(char* out, size_t size);

// 0, or -1 when the system's interface list cannot be read.
int kx_net_snapshot_take(kx_net_snapshot* net);

// The same probes over a snapshot.
int kx_net_find_tb_ip(const kx_net_snapshot* net, char* out, size_t size);
int kx_net_find_link_local_ip(const kx_net_snapshot* net, char* out, size_t size);
int kx_net_find_lan_ip(const kx_net_snapshot* net, char* out, size_t size);
int kx_net_find_ethernet_ip(const kx_net_snapshot* net, char* out, size_t size);
int kx_net_find_wifi_ip(const kx_net_snapshot* net, char* out, size_t size);

// Four dotted numbers, the first two 169 and 254, each number at most 255.
bool kx_net_is_link_local_ipv4(const char* text);
// 10/8, 172.16/12 or 192.168/16.
bool kx_net_is_private_ipv4(const char* text);
// A bridge (or thunderbolt-net) interface name, four octets of at most 255, first octet neither 0 nor 127,
// and the bridge known to be the Thunderbolt Bridge or the address link-local.
bool kx_net_bridge_address_is_thunderbolt(const char* ifname, const char* address, bool is_thunderbolt_bridge);
// A Thunderbolt member, or the automatic option "thunderbolt-bridge". Linux bridges carry no automatic option;
// callers pass "".
bool kx_net_bridge_config_is_thunderbolt(const char* auto_option, int thunderbolt_member_count);
