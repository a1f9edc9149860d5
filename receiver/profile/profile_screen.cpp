#include <SDL.h>

#include <cstring>

#include "receiver/profile/profile.h"

namespace {

// Headless receivers (tests, CI) have no panel; they present themselves as a built-in 5K panel shown at 2x.
constexpr std::uint32_t kHeadlessPanelWidth = 5120;
constexpr std::uint32_t kHeadlessPanelHeight = 2880;

void set_name(kx_profile_screen* out, const char* name) {
  const char* chosen = (name != nullptr && *name != '\0') ? name : KX_PROFILE_DEFAULT_NAME;
  std::strncpy(out->name, chosen, sizeof out->name - 1);
  out->name[sizeof out->name - 1] = '\0';
}

bool is_headless_driver(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

int probe_headless(kx_profile_screen* out) {
  *out = {};
  set_name(out, nullptr);
  out->panel_width = out->backing_width = kHeadlessPanelWidth;
  out->panel_height = out->backing_height = kHeadlessPanelHeight;
  out->logical_width = kHeadlessPanelWidth / 2;
  out->logical_height = kHeadlessPanelHeight / 2;
  out->has_2x_mode = true;
  out->built_in = true;
  return 0;
}

// SDL knows pixels only: the desktop is taken as unscaled, the largest mode as the panel.
int probe_sdl(int display_index, kx_profile_screen* out) {
  SDL_DisplayMode current;
  if (SDL_GetCurrentDisplayMode(display_index, &current) != 0 || current.w <= 0 || current.h <= 0) {
    return -1;
  }
  SDL_DisplayMode largest = current;
  if (SDL_GetNumDisplayModes(display_index) > 0 && SDL_GetDisplayMode(display_index, 0, &largest) != 0) {
    largest = current;
  }
  *out = {};
  set_name(out, SDL_GetDisplayName(display_index));
  out->logical_width = out->backing_width = static_cast<std::uint32_t>(current.w);
  out->logical_height = out->backing_height = static_cast<std::uint32_t>(current.h);
  out->panel_width = static_cast<std::uint32_t>(largest.w > 0 ? largest.w : current.w);
  out->panel_height = static_cast<std::uint32_t>(largest.h > 0 ? largest.h : current.h);
  return 0;
}

}  // namespace

int kx_profile_screen_probe(int display_index, kx_profile_screen* out) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) {
    return -1;
  }
  if (is_headless_driver(driver)) {
    return probe_headless(out);
  }
  SDL_Rect bounds;
  if (std::strcmp(driver, "x11") == 0 && SDL_GetDisplayBounds(display_index, &bounds) == 0 &&
      kx_profile_randr_probe(bounds.x, bounds.y, out) == 0) {
    return 0;
  }
  return probe_sdl(display_index, out);
}
