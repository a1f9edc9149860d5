#pragma once
// The five link addresses the receiver advertises and the preferred one among them.

#include <cstddef>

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
void kx_addresses_probe(kx_link_addresses* out);
// The start-up lines on standard output.
void kx_addresses_print_startup(const kx_link_addresses* addresses, int port);
// The change lines on standard error.
void kx_addresses_print_changed(const kx_link_addresses* addresses);
bool kx_addresses_equal(const kx_link_addresses* a, const kx_link_addresses* b);
// The status screen's address label key: the first link kind that has an address.
const char* kx_addresses_label_key(const kx_link_addresses* addresses);
