#include "receiver/present/render_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "receiver/log/log.h"

namespace {

// Metal has no SDL driver on Linux, so the order skips it.
constexpr const char* kPreferredDriver = "opengl";
constexpr unsigned kGlRenderer = 0x1F01;
// OpenGL renderer names of rasterisers that run on the CPU.
constexpr const char* kSoftwareRasterisers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"};

int driver_index(const char* name) {
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
}

// The OpenGL renderer's name, from a renderer on a hidden probe window; empty when OpenGL cannot start.
std::string opengl_renderer_name() {
  const int index = driver_index(kPreferredDriver);
  SDL_Window* probe = index < 0 ? nullptr : SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (probe == nullptr) return {};
  std::string name;
  SDL_Renderer* renderer = SDL_CreateRenderer(probe, index, SDL_RENDERER_ACCELERATED);
  if (renderer != nullptr) {
    using get_string = const unsigned char* (*)(unsigned);
    const auto get = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get != nullptr ? get(kGlRenderer) : nullptr;
    if (text != nullptr) name = reinterpret_cast<const char*>(text);
    SDL_DestroyRenderer(renderer);
  }
  SDL_DestroyWindow(probe);
  return name;
}

bool runs_on_cpu(const std::string& gl_renderer) {
  for (const char* rasteriser : kSoftwareRasterisers) {
    if (gl_renderer.find(rasteriser) != std::string::npos) return true;
  }
  return gl_renderer.empty();
}

// The software renderer on the window's own surface, which must not be a texture of another renderer.
SDL_Renderer* open_surface(SDL_Window* window) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return kx_render_driver_try(window, "software");
}

}  // namespace

SDL_Renderer* kx_render_driver_try(SDL_Window* window, const char* name) {
  const bool named = name != nullptr && name[0] != '\0';
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, named ? name : "");
  SDL_Renderer* renderer = nullptr;
  const int index = named ? driver_index(name) : -1;
  if (!named || index >= 0) {
    renderer = SDL_CreateRenderer(window, index, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  } else {
    SDL_SetError("no such render driver");
  }
  if (renderer == nullptr)
    kx_log_error(KX_LOG_DISP, "CreateRenderer(%s): %s", named ? name : "default", SDL_GetError());
  return renderer;
}

SDL_Renderer* kx_render_driver_open(SDL_Window* window, kx_presenter_kind* kind) {
  *kind = kx_presenter_kind::renderer;
  const char* override_name = std::getenv(KX_RENDER_DRIVER_ENV);
  if (override_name != nullptr && override_name[0] != '\0') {
    kx_log_notice(KX_LOG_DISP, "renderer override = %s", override_name);
    if (SDL_strcasecmp(override_name, KX_RENDER_SURFACE) != 0) return kx_render_driver_try(window, override_name);
    *kind = kx_presenter_kind::surface;
    return open_surface(window);
  }
  const std::string gl = opengl_renderer_name();
  if (runs_on_cpu(gl)) {
    kx_log_notice(KX_LOG_DISP, "presenter = window surface (OpenGL: %s)", gl.empty() ? "none" : gl.c_str());
    *kind = kx_presenter_kind::surface;
    SDL_Renderer* renderer = open_surface(window);
    if (renderer != nullptr) return renderer;
    *kind = kx_presenter_kind::renderer;
  } else {
    kx_log_notice(KX_LOG_DISP, "presenter = SDL renderer (OpenGL: %s)", gl.c_str());
  }
  SDL_Renderer* renderer = kx_render_driver_try(window, kPreferredDriver);
  return renderer != nullptr ? renderer : kx_render_driver_try(window, nullptr);
}
