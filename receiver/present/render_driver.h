#pragma once
// Which SDL renderer the window gets: the environment's choice alone, else OpenGL, else SDL's default.

struct SDL_Renderer;
struct SDL_Window;

inline constexpr const char* KX_RENDER_DRIVER_ENV = "KX_RECEIVER_RENDER_DRIVER";

// An accelerated renderer (with vsync where the driver has it) of exactly the named driver; a missing or
// empty name takes SDL's default. Null, with "[disp] CreateRenderer(...)" printed, on failure.
SDL_Renderer* kx_render_driver_try(SDL_Window* window, const char* name);
// The renderer in the order above; null when none could be made.
SDL_Renderer* kx_render_driver_open(SDL_Window* window);
