#pragma once
// The window's events while no input capture runs: quit, language, and the status screen's picker, PIN
// field and start button.

#include <cstdint>

#include "receiver/ui/status.h"

union SDL_Event;

// What the window shows right now.
enum class kx_status_view { status, connecting, video };

struct kx_status_geometry {
  int window_width, window_height;  // points
  int output_width, output_height;  // pixels
};

// One event; action bits (KX_ACTION_*). `intercept`: the input relay intercepts keys.
std::uint32_t kx_status_input_handle(kx_status* st, const SDL_Event& event, kx_status_view view, bool intercept,
                                     const kx_status_geometry& geometry);
