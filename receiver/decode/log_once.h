#pragma once
// Bad input from the peer is logged once per kind and session, so a broken stream cannot flood stderr.

#include <cstdint>

struct kx_log_once {
  std::uint32_t seen = 0;
};

// True the first time `kind` (0…31) is reported since the last clear.
bool kx_log_once_first(kx_log_once* log, int kind);
void kx_log_once_clear(kx_log_once* log);
