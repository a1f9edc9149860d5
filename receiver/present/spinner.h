#pragma once
// The connecting splash's spinner: twelve spokes whose brightness runs round clockwise.

struct SDL_Renderer;

// Draws it over an output of width x height at `milliseconds` (any monotonic clock). 0 or -1.
int kx_spinner_draw(SDL_Renderer* renderer, int width, int height, unsigned long long milliseconds);
