#pragma once
// The panel's brightness, and the display tweaks: Night Shift (a warm white point on the gamma ramps,
// composed with a gamma brightness) and True Tone (not available on this system).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct kx_brightness_context;

// White-point gains of Night Shift's warm setting (about 4500 K).
inline constexpr double KX_NIGHT_SHIFT_GAIN[3] = {1.0, 0.86, 0.72};

struct kx_backlight {
  std::string name;
  std::uint32_t max_brightness;
};

// The backlights under <sysfs_root>/class/backlight with a positive max_brightness, sorted by name.
std::vector<kx_backlight> kx_brightness_backlight_list(const std::string& sysfs_root);

// Sets every panel to `level` (clamped to 0..1; not a number counts as 1): each backlight, else the gamma
// ramps. 0, or -1 when nothing could be set (printed).
int kx_brightness_set(kx_brightness_context* ctx, double level);

// 1 when the gamma ramps of at least one active output can be set.
int kx_brightness_night_shift_supported(kx_brightness_context* ctx);
int kx_brightness_night_shift_enabled(kx_brightness_context* ctx);
// 0, or -1 when not supported or the ramps could not be set.
int kx_brightness_night_shift_set(kx_brightness_context* ctx, bool enabled);

int kx_brightness_true_tone_supported(kx_brightness_context* ctx);
int kx_brightness_true_tone_enabled(kx_brightness_context* ctx);
int kx_brightness_true_tone_set(kx_brightness_context* ctx, bool enabled);

// Puts back the ramps found at start (shut-down): nothing else restores them on this system.
void kx_brightness_restore_gamma(kx_brightness_context* ctx);
