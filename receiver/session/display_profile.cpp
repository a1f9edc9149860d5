#include "receiver/session/display_profile.h"

#include <algorithm>
#include <cstring>

#include "receiver/brightness/brightness.h"
#include "receiver/context/context.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/menu/privacy_prefs.h"
#include "receiver/profile/profile.h"
#include "receiver/screen/screen.h"
#include "receiver/session/connection.h"
#include "receiver/session/video.h"

bool kx_display_profile_refresh_scaling(kx_receiver_context* ctx) {
  kx_profile_screen screen{};
  const bool known = kx_screen_probe_display(ctx, &screen);
  return kx_profile_refresh_scaling(&ctx->profile.scaling, known ? &screen : nullptr);
}

void kx_display_profile_send(kx_receiver_context* ctx) {
  kx_profile_input in{};
  if (!kx_screen_probe_display(ctx, &in.screen)) return;
  kx_receiver_profile sizes{};
  if (kx_profile_from_dimensions(in.screen.logical_width, in.screen.logical_height, in.screen.panel_width,
                                 in.screen.panel_height, &sizes) != 0)
    return;
  kx_profile_refresh_scaling(&ctx->profile.scaling, &in.screen);
  in.scaling = ctx->profile.scaling;
  in.capabilities = ctx->profile.capabilities;
  in.input_monitoring_trusted = ctx->input.input_monitoring == 1;
  in.accessibility_trusted = ctx->input.accessibility == 1;
  in.supports_night_shift = kx_brightness_night_shift_supported(&ctx->brightness) != 0;
  in.supports_true_tone = kx_brightness_true_tone_supported(&ctx->brightness) != 0;
  in.camera_microphone_allowed = kx_privacy_prefs_allow_camera_mic() != 0;
  char json[KX_PROFILE_JSON_MAX + 1];
  if (kx_profile_build_json(json, sizeof json, &in) != 0) return;
  if (kx_connection_send_sealed(ctx, KX_PKT_DISPLAY_PROFILE, reinterpret_cast<const std::uint8_t*>(json),
                              std::strlen(json)) != 0)
    return;
  kx_video_set_limit(ctx, std::max(sizes.panel_width, sizes.capture_width),
                     std::max(sizes.panel_height, sizes.capture_height));
  kx_log_info(KX_LOG_MAIN, "sent display profile: panel=%ux%u mode=%ux%u hidpi=%d name=%s", sizes.panel_width,
               sizes.panel_height, sizes.mode_width, sizes.mode_height, sizes.hidpi ? 1 : 0, in.screen.name);
}
