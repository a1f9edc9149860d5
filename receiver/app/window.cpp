#include "receiver/app/window.h"

#include <SDL.h>

#include <cstdio>

namespace {

constexpr const char* kWindowTitle = "Quorvastine Receiver";
constexpr int kWindowedWidth = 1280;
constexpr int kWindowedHeight = 720;

bool is_quit_shortcut(const SDL_Event& e) {
  return e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL) != 0;
}

}  // namespace

int kx_window_create(kx_window* w, bool fullscreen) {
  *w = kx_window{};
  // SIGINT and SIGTERM stay with the receiver's own handler.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "[disp] SDL_Init: %s\n", SDL_GetError());
    return -1;
  }
  const Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
  w->window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowedWidth,
                               kWindowedHeight, flags);
  if (w->window == nullptr) {
    std::fprintf(stderr, "[disp] SDL_CreateWindow: %s\n", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  return 0;
}

void kx_window_destroy(kx_window* w) {
  if (w->window != nullptr) {
    SDL_DestroyWindow(w->window);
    SDL_Quit();
  }
  *w = kx_window{};
}

int kx_window_display_index(const kx_window* w) {
  return w->window != nullptr ? SDL_GetWindowDisplayIndex(w->window) : -1;
}

std::uint32_t kx_window_poll_actions(kx_window*) {
  std::uint32_t actions = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT || is_quit_shortcut(e)) actions |= KX_ACTION_QUIT;
  }
  return actions;
}
