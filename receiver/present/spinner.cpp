#include "receiver/present/spinner.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr int kSpokes = 12;
constexpr int kDirections[kSpokes][2] = {{0, -100}, {50, -87}, {87, -50}, {100, 0},   {87, 50},   {50, 87},
                                         {0, 100},  {-50, 87}, {-87, 50}, {-100, 0}, {-87, -50}, {-50, -87}};

}  // namespace

int kx_spinner_draw(SDL_Renderer* renderer, int width, int height, unsigned long long milliseconds) {
  const int m = std::min(width, height);
  const int cx = width / 2;
  const int cy = height / 2 + m / 5;
  const int r1 = m / 13;
  const int r2 = m / 13 + m / 42;
  const int lead = static_cast<int>((milliseconds / KX_SPINNER_STEP_MS) % kSpokes);
  SDL_BlendMode previous = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(renderer, &previous);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  int result = 0;
  for (int i = 0; i < kSpokes && result == 0; ++i) {
    const int k = (i - lead + kSpokes) % kSpokes;
    SDL_SetRenderDrawColor(renderer, 84, 225, 137, static_cast<Uint8>(252 - 18 * k));
    const int* v = kDirections[i];
    result = SDL_RenderDrawLine(renderer, cx + r1 * v[0] / 100, cy + r1 * v[1] / 100, cx + r2 * v[0] / 100,
                                cy + r2 * v[1] / 100);
  }
  SDL_SetRenderDrawBlendMode(renderer, previous);
  return result;
}
