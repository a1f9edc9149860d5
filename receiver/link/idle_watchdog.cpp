#include "receiver/link/idle_watchdog.h"

int kx_idle_watchdog_check(std::uint64_t now_ms, std::uint64_t* last_rx_ms, std::uint64_t limit_ms,
                           std::uint64_t* idle_ms) {
  if (last_rx_ms == nullptr || idle_ms == nullptr) return KX_WATCHDOG_OK;
  if (now_ms < *last_rx_ms) {
    *last_rx_ms = now_ms;
    *idle_ms = 0;
    return KX_WATCHDOG_CLOCK_BACKWARDS;
  }
  *idle_ms = now_ms - *last_rx_ms;
  return *idle_ms >= limit_ms ? KX_WATCHDOG_EXPIRED : KX_WATCHDOG_OK;
}
