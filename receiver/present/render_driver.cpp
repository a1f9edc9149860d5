#include "receiver/present/render_driver.h"

#include <SDL.h>

#include <cstdlib>

#include "receiver/log/log.h"

namespace {

// Metal has no SDL driver on Linux, so the order skips it.
constexpr const char* kPreferredDriver = "opengl";

int driver_index(const char* name) {
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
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

SDL_Renderer* kx_render_driver_open(SDL_Window* window) {
  const char* override_name = std::getenv(KX_RENDER_DRIVER_ENV);
  if (override_name != nullptr && override_name[0] != '\0') {
    kx_log_notice(KX_LOG_DISP, "renderer override = %s", override_name);
    return kx_render_driver_try(window, override_name);
  }
  SDL_Renderer* renderer = kx_render_driver_try(window, kPreferredDriver);
  return renderer != nullptr ? renderer : kx_render_driver_try(window, nullptr);
}
