#include "receiver/profile/profile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "receiver/log/log.h"
#include "receiver/texts/i18n.h"
#include "receiver/wire/json_write.h"
#include "receiver/wire/utf8.h"

namespace {

// The name as the profile carries it: control characters and bytes that are not UTF-8 dropped, cut on a
// character boundary so that its escaped form ('"' and '\' take a backslash) stays within the limit.
std::string profile_name(std::string_view name) {
  std::string kept;
  std::size_t escaped_size = 0;
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name[0]);
    const std::size_t n = (c < 0x20 || c == 0x7F) ? 0 : kx_utf8_sequence_length(name);
    if (n == 0) {
      name.remove_prefix(1);
      continue;
    }
    const std::size_t cost = (c == '"' || c == '\\') ? 2 : n;
    if (escaped_size + cost > KX_PROFILE_ESCAPED_NAME_MAX) {
      break;
    }
    kept.append(name.data(), n);
    escaped_size += cost;
    name.remove_prefix(n);
  }
  return kept;
}

bool same_scaling(const kx_receiver_scaling& a, const kx_receiver_scaling& b) {
  return a.logical_width == b.logical_width && a.logical_height == b.logical_height &&
         a.backing_width == b.backing_width && a.backing_height == b.backing_height &&
         a.exact_width == b.exact_width && a.exact_height == b.exact_height && a.resampled == b.resampled &&
         a.known == b.known;
}

void size_text(char (&out)[32], std::uint32_t width, std::uint32_t height) {
  std::snprintf(out, sizeof out, "%u x %u", width, height);
}

}  // namespace

int kx_profile_from_dimensions(std::uint32_t mode_width, std::uint32_t mode_height,
                                        std::uint32_t panel_width, std::uint32_t panel_height,
                                        kx_receiver_profile* out) {
  if (panel_width == 0 || panel_height == 0) {
    return -1;
  }
  *out = {panel_width, panel_height, panel_width, panel_height, panel_width, panel_height, false};
  if (mode_width > 0 && mode_width < panel_width && mode_height > 0) {
    out->hidpi = mode_height < panel_height;
    if (out->hidpi) {
      // A scaled desktop (not an exact half) asks for the half-size mode rendered at 2x.
      const bool scaled = panel_width < 2ull * mode_width || panel_height < 2ull * mode_height;
      out->mode_width = scaled ? panel_width / 2 : mode_width;
      out->mode_height = scaled ? panel_height / 2 : mode_height;
    }
  }
  return 0;
}

bool kx_profile_panel_prefers_2x(std::uint32_t panel_pixel_width, bool has_2x_mode, bool built_in) {
  return has_2x_mode && (panel_pixel_width > 2560 || built_in);
}

int kx_profile_scaling_from_dimensions(std::uint32_t logical_width, std::uint32_t logical_height,
                                        std::uint32_t backing_width, std::uint32_t backing_height,
                                        std::uint32_t panel_pixel_width, std::uint32_t panel_pixel_height,
                                        bool prefers_2x, kx_receiver_scaling* out) {
  if (logical_width == 0 || logical_height == 0 || backing_width == 0 || backing_height == 0 ||
      panel_pixel_width == 0 || panel_pixel_height == 0) {
    return -1;
  }
  const unsigned shift = (prefers_2x || logical_width < backing_width) ? 1 : 0;
  out->logical_width = logical_width;
  out->logical_height = logical_height;
  out->backing_width = backing_width;
  out->backing_height = backing_height;
  out->exact_width = panel_pixel_width >> shift;
  out->exact_height = panel_pixel_height >> shift;
  const bool at_exact_mode = logical_width == out->exact_width && logical_height == out->exact_height;
  out->resampled = !at_exact_mode && (panel_pixel_height < backing_height || backing_width != panel_pixel_width);
  out->known = true;
  return 0;
}

bool kx_profile_refresh_scaling(kx_receiver_scaling* kept, const kx_profile_screen* screen) {
  kx_receiver_scaling fresh{};
  if (screen != nullptr) {
    const bool prefers_2x =
        kx_profile_panel_prefers_2x(screen->panel_width, screen->has_2x_mode, screen->built_in);
    if (kx_profile_scaling_from_dimensions(screen->logical_width, screen->logical_height, screen->backing_width,
                                            screen->backing_height, screen->panel_width, screen->panel_height,
                                            prefers_2x, &fresh) != 0) {
      fresh = {};
    }
  }
  if (same_scaling(fresh, *kept)) {
    return false;
  }
  *kept = fresh;
  if (fresh.known) {
    kx_log_info(KX_LOG_MAIN, "desktop %ux%u renders %ux%u; exact setting %ux%u; resampled=%d", fresh.logical_width,
                fresh.logical_height, fresh.backing_width, fresh.backing_height, fresh.exact_width, fresh.exact_height,
                fresh.resampled ? 1 : 0);
  }
  return true;
}

int kx_profile_build_json(char* out, std::size_t cap, const kx_profile_input* in) {
  if (out == nullptr || cap == 0) {
    return -1;
  }
  out[0] = '\0';
  const kx_profile_screen& screen = in->screen;
  kx_receiver_profile profile;
  if (kx_profile_from_dimensions(screen.logical_width, screen.logical_height, screen.panel_width,
                                          screen.panel_height, &profile) != 0) {
    return -1;
  }
  kx_json_writer w;
  kx_json_write_string(&w, "receiverName", profile_name({screen.name, strnlen(screen.name, sizeof screen.name)}));
  kx_json_write_int(&w, "panelWidth", profile.panel_width);
  kx_json_write_int(&w, "panelHeight", profile.panel_height);
  kx_json_write_int(&w, "modeWidth", profile.mode_width);
  kx_json_write_int(&w, "modeHeight", profile.mode_height);
  kx_json_write_int(&w, "refreshRate", KX_PROFILE_REFRESH_RATE);
  kx_json_write_bool(&w, "hiDPI", profile.hidpi);
  kx_json_write_int(&w, "captureWidth", profile.capture_width);
  kx_json_write_int(&w, "captureHeight", profile.capture_height);
  kx_json_write_bool(&w, "supportsHEVCDecode", in->capabilities.hevc_decode);
  kx_json_write_bool(&w, "supportsHEVCSoftwareDecode", in->capabilities.hevc_software_decode);
  kx_json_write_bool(&w, "supportsRawNV12", in->capabilities.raw_nv12);
  kx_json_write_bool(&w, "inputMonitoringTrusted", in->input_monitoring_trusted);
  kx_json_write_bool(&w, "accessibilityTrusted", in->accessibility_trusted);
  kx_json_write_bool(&w, "supportsNightShift", in->supports_night_shift);
  kx_json_write_bool(&w, "supportsTrueTone", in->supports_true_tone);
  kx_json_write_bool(&w, "supportsMicRelay", in->camera_microphone_allowed);
  kx_json_write_bool(&w, "supportsCameraRelay", in->camera_microphone_allowed);
  kx_json_write_bool(&w, "supportsOwnDesktop", in->capabilities.own_desktop);
  if (in->scaling.known) {
    kx_json_write_int(&w, "logicalWidth", in->scaling.logical_width);
    kx_json_write_int(&w, "logicalHeight", in->scaling.logical_height);
    kx_json_write_int(&w, "backingWidth", in->scaling.backing_width);
    kx_json_write_int(&w, "backingHeight", in->scaling.backing_height);
    kx_json_write_int(&w, "exactModeWidth", in->scaling.exact_width);
    kx_json_write_int(&w, "exactModeHeight", in->scaling.exact_height);
  }
  const std::string& text = kx_json_write_finish(&w);
  if (text.size() > KX_PROFILE_JSON_MAX || text.size() >= cap) {
    return -1;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

void kx_profile_idle_mode_text(char* out, std::size_t cap, const kx_profile_screen* screen) {
  kx_receiver_profile profile;
  if (screen == nullptr ||
      kx_profile_from_dimensions(screen->logical_width, screen->logical_height, screen->panel_width,
                                          screen->panel_height, &profile) != 0) {
    kx_i18n_copy(out, cap, "receiver.mode.default");
    return;
  }
  char mode[32];
  char panel[32];
  size_text(mode, profile.mode_width, profile.mode_height);
  size_text(panel, profile.panel_width, profile.panel_height);
  const kx_i18n_pair values[] = {{"mode", mode}, {"panel", panel}};
  kx_i18n_format(out, cap, profile.hidpi ? "receiver.mode.idle_hidpi" : "receiver.mode.idle_native", values, 2);
}
