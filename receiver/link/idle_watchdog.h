#pragma once
// The sender idle watchdog: how long the link has been silent.

#include <cstdint>

inline constexpr int KX_WATCHDOG_OK = 0;
inline constexpr int KX_WATCHDOG_EXPIRED = 1;
inline constexpr int KX_WATCHDOG_CLOCK_BACKWARDS = 2;

// 1 when the idle time reached the limit; 2 when the clock went backwards (the last receive time moves to
// now, idle time 0); 0 otherwise or when a pointer is missing.
[[nodiscard]] int kx_idle_watchdog_check(std::uint64_t now_ms, std::uint64_t* last_rx_ms, std::uint64_t limit_ms,
                           std::uint64_t* idle_ms);
