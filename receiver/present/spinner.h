#pragma once
// The connecting splash's spinner: twelve spokes whose brightness runs round clockwise.

struct SDL_Renderer;

// The spokes move on one step this often; a redraw between steps shows nothing new.
inline constexpr unsigned long long KX_SPINNER_STEP_MS = 90;

// Draws it over an output of width x height at `milliseconds` (any monotonic clock). 0 or -1.
int kx_spinner_draw(SDL_Renderer* renderer, int width, int height, unsigned long long milliseconds);
