#pragma once
// Which presenter and SDL renderer the window gets: the environment's choice alone; else, with a hardware
// OpenGL driver, the OpenGL renderer; else the window surface with a software renderer on it (a
// software rasteriser or no GPU: copying into the surface costs far less than any renderer there).

struct SDL_Renderer;
struct SDL_Window;

inline constexpr const char* KX_RENDER_DRIVER_ENV = "KX_RECEIVER_RENDER_DRIVER";
// The environment's name for the window-surface presenter.
inline constexpr const char* KX_RENDER_SURFACE = "surface";

enum class kx_presenter_kind { renderer, surface };

// An accelerated renderer (with vsync where the driver has it) of exactly the named driver; a missing or
// empty name takes SDL's default. Null, with "[disp] CreateRenderer(...)" printed, on failure.
SDL_Renderer* kx_render_driver_try(SDL_Window* window, const char* name);
// The renderer in the order above, with the presenter it is for, logged once; null when none could be made.
SDL_Renderer* kx_render_driver_open(SDL_Window* window, kx_presenter_kind* kind);
