#pragma once
// The input forward gate: whether the window is on the desktop (EWMH workspace) the user is looking at.

struct SDL_Window;

// 1 when the window is on the current desktop, sticky, or the window manager does not say; 0 otherwise.
int kx_desktop_space_shows(SDL_Window* window);
