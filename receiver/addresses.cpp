#include "receiver/addresses.h"

#include <cstdio>
#include <cstring>

#include "receiver/links.h"

void kx_addresses_probe(kx_link_addresses* out) {
  *out = kx_link_addresses{};
  kx_net_get_tb_ip(out->thunderbolt, sizeof out->thunderbolt);
  kx_net_get_link_local_ip(out->link_local, sizeof out->link_local);
  kx_net_get_lan_ip(out->lan, sizeof out->lan);
  kx_net_get_ethernet_ip(out->ethernet, sizeof out->ethernet);
  kx_net_get_wifi_ip(out->wifi, sizeof out->wifi);
  const char* preferred = out->thunderbolt[0] != '\0'  ? out->thunderbolt
                          : out->link_local[0] != '\0' ? out->link_local
                                                       : out->lan;
  std::snprintf(out->preferred, sizeof out->preferred, "%s", preferred);
}

void kx_addresses_print_startup(const kx_link_addresses* a, int port) {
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
  std::printf("KXReceiver: listening on TCP port %d\n", port);
  std::fflush(stdout);
}

void kx_addresses_print_changed(const kx_link_addresses* a) {
  if (a->thunderbolt[0] != '\0') std::fprintf(stderr, "[main] Thunderbolt Bridge IP = %s\n", a->thunderbolt);
  if (a->link_local[0] != '\0') std::fprintf(stderr, "[main] Direct USB-NCM IP = %s\n", a->link_local);
  if (a->lan[0] != '\0') std::fprintf(stderr, "[main] Local network IP = %s\n", a->lan);
  if (a->ethernet[0] != '\0') std::fprintf(stderr, "[main] Ethernet IP = %s\n", a->ethernet);
  if (a->wifi[0] != '\0') std::fprintf(stderr, "[main] Wi-Fi IP = %s\n", a->wifi);
}

bool kx_addresses_equal(const kx_link_addresses* a, const kx_link_addresses* b) {
  return std::strcmp(a->thunderbolt, b->thunderbolt) == 0 && std::strcmp(a->link_local, b->link_local) == 0 &&
         std::strcmp(a->lan, b->lan) == 0 && std::strcmp(a->ethernet, b->ethernet) == 0 &&
         std::strcmp(a->wifi, b->wifi) == 0 && std::strcmp(a->preferred, b->preferred) == 0;
}

const char* kx_addresses_label_key(const kx_link_addresses* a) {
  if (a->thunderbolt[0] != '\0') return "receiver.ui.ip_thunderbolt_bridge";
  if (a->link_local[0] != '\0') return "receiver.ui.ip_usb_cable";
  if (a->lan[0] != '\0') return "receiver.ui.ip_network";
  return "receiver.ui.ip_none";
}
