#pragma once
// The receiver's SDL window and its event pump. Drawing into it belongs to the display module.

#include <cstdint>

struct SDL_Window;

// Action bits returned by kx_window_poll_actions; main acts on all but "quit" only without a sender.
inline constexpr std::uint32_t KX_ACTION_QUIT = 1;
inline constexpr std::uint32_t KX_ACTION_CYCLE_LANGUAGE = 2;

struct kx_window {
  SDL_Window* window = nullptr;
};

// Starts SDL's video and events and opens the window, full-screen or not. 0 or -1.
int kx_window_create(kx_window* w, bool fullscreen);
void kx_window_destroy(kx_window* w);
// The SDL display index the window is on, or -1.
int kx_window_display_index(const kx_window* w);
// Drains the event queue: a quit request (window closed, Ctrl+Q) gives KX_ACTION_QUIT.
std::uint32_t kx_window_poll_actions(kx_window* w);
