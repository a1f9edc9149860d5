#pragma once
// The window capture path, used when the display offers no XInput 2: the window's SDL events turned into
// queued local input events with the same hot keys, edge switch and Space switch as the global path.

#include <cstdint>

#include "receiver/input/input_queue.h"

union SDL_Event;

inline constexpr std::uint32_t KX_FALLBACK_EDGE_INTERVAL_MS = 450;
inline constexpr std::uint32_t KX_FALLBACK_SPACE_INTERVAL_MS = 300;
inline constexpr std::uint32_t KX_FALLBACK_WHEEL_RESET_MS = 250;
inline constexpr std::uint32_t KX_FALLBACK_WHEEL_SWITCH_INTERVAL_MS = 450;
inline constexpr float KX_FALLBACK_WHEEL_SWITCH = 6.0f;

struct kx_input_fallback {
  kx_input_queue queue;
  std::uint32_t last_edge_ms = 0;  // SDL milliseconds
  std::uint32_t last_space_ms = 0;
  std::uint32_t last_wheel_ms = 0;
  float wheel_sum = 0;
  bool edge_switched = false;
  bool space_switched = false;
};

// Queues what `event` gives; `window_width` in points for the right edge.
void kx_input_fallback_event(kx_input_fallback* fb, const SDL_Event& event, int window_width);
