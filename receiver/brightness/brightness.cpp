#include "receiver/brightness/brightness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "receiver/brightness/brightness_context.h"
#include "receiver/log/log.h"

namespace {

double clamp_level(double level) {
  if (std::isnan(level)) return 1.0;
  return std::clamp(level, 0.0, 1.0);
}

int gamma_outputs(kx_brightness_context* ctx) {
  return ctx->gamma.outputs ? ctx->gamma.outputs(ctx->gamma.arg) : 0;
}

// The ramps' brightness times Night Shift's white point.
int apply_gamma(kx_brightness_context* ctx) {
  if (!ctx->gamma.apply) return -1;
  double gain[3];
  for (int c = 0; c < 3; ++c) gain[c] = ctx->gamma_level * (ctx->night_shift ? KX_NIGHT_SHIFT_GAIN[c] : 1.0);
  ctx->gamma_changed = true;
  return ctx->gamma.apply(ctx->gamma.arg, gain);
}

}  // namespace

std::vector<kx_backlight> kx_brightness_backlight_list(const std::string& sysfs_root) {
  std::vector<kx_backlight> found;
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(sysfs_root) / "class" / "backlight";
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(entry.path() / "max_brightness");
    long long max = 0;
    if (!(in >> max) || max <= 0 || max > UINT32_MAX) continue;
    found.push_back({entry.path().filename().string(), static_cast<std::uint32_t>(max)});
  }
  std::sort(found.begin(), found.end(), [](const kx_backlight& a, const kx_backlight& b) { return a.name < b.name; });
  return found;
}

int kx_brightness_set(kx_brightness_context* ctx, double level) {
  level = clamp_level(level);
  const std::vector<kx_backlight> backlights = kx_brightness_backlight_list(ctx->sysfs_root);
  if (!backlights.empty() && ctx->backlight.set) {
    int set = 0;
    for (const kx_backlight& b : backlights) {
      const auto value = static_cast<std::uint32_t>(std::lround(level * b.max_brightness));
      if (ctx->backlight.set(ctx->backlight.arg, b.name.c_str(), value) == 0) ++set;
    }
    if (set > 0) return 0;
    kx_log_error(KX_LOG_DISP, "no backlight accepted the brightness");
    return -1;
  }
  if (gamma_outputs(ctx) == 0) {
    kx_log_error(KX_LOG_DISP, "no backlight and no gamma ramps to set the brightness");
    return -1;
  }
  ctx->gamma_level = level;
  if (apply_gamma(ctx) == 0) return 0;
  kx_log_error(KX_LOG_DISP, "the gamma ramps could not be set");
  return -1;
}

int kx_brightness_night_shift_supported(kx_brightness_context* ctx) { return gamma_outputs(ctx) > 0 ? 1 : 0; }

int kx_brightness_night_shift_enabled(kx_brightness_context* ctx) {
  return ctx->night_shift && kx_brightness_night_shift_supported(ctx) ? 1 : 0;
}

int kx_brightness_night_shift_set(kx_brightness_context* ctx, bool enabled) {
  if (!kx_brightness_night_shift_supported(ctx)) return -1;
  const bool before = ctx->night_shift;
  ctx->night_shift = enabled;
  if (apply_gamma(ctx) == 0) return 0;
  ctx->night_shift = before;
  return -1;
}

int kx_brightness_true_tone_supported(kx_brightness_context*) { return 0; }
int kx_brightness_true_tone_enabled(kx_brightness_context*) { return 0; }
int kx_brightness_true_tone_set(kx_brightness_context*, bool) { return -1; }

void kx_brightness_restore_gamma(kx_brightness_context* ctx) {
  if (ctx->gamma_changed && ctx->gamma.restore) ctx->gamma.restore(ctx->gamma.arg);
  ctx->gamma_changed = false;
  if (ctx->gamma.release) ctx->gamma.release(ctx->gamma.arg);
}
