#include "receiver/profile_send.h"

#include <cstdio>
#include <cstring>

#include "receiver/context.h"
#include "receiver/dispatch.h"
#include "receiver/packet_types.h"
#include "receiver/profile.h"

bool kx_receiver_probe_screen(const kx_receiver_context* ctx, kx_profile_screen* screen) {
  const int display = kx_window_display_index(&ctx->window);
  return display >= 0 && kx_profile_probe_screen(display, screen) == 0;
}

bool kx_receiver_refresh_scaling(kx_receiver_context* ctx) {
  kx_profile_screen screen{};
  const bool known = kx_receiver_probe_screen(ctx, &screen);
  return kx_profile_refresh_scaling(&ctx->scaling, known ? &screen : nullptr);
}

void send_receiver_info(kx_receiver_context* ctx) {
  kx_profile_input in{};
  if (!kx_receiver_probe_screen(ctx, &in.screen)) return;
  kx_receiver_profile sizes{};
  if (kx_receiver_profile_from_dimensions(in.screen.logical_width, in.screen.logical_height, in.screen.panel_width,
                                          in.screen.panel_height, &sizes) != 0)
    return;
  kx_profile_refresh_scaling(&ctx->scaling, &in.screen);
  in.scaling = ctx->scaling;
  // Decoding, input relay, display tweaks and the camera and microphone relays are not part of this
  // build, so the receiver offers none of them.
  char json[KX_PROFILE_JSON_MAX + 1];
  if (kx_profile_build_json(json, sizeof json, &in) != 0) return;
  if (kx_send_app_packet(ctx, KX_PKT_DISPLAY_PROFILE, reinterpret_cast<const std::uint8_t*>(json), std::strlen(json)) != 0)
    return;
  std::fprintf(stderr, "[main] sent display profile: panel=%ux%u mode=%ux%u hidpi=%d name=%s\n", sizes.panel_width,
               sizes.panel_height, sizes.mode_width, sizes.mode_height, sizes.hidpi ? 1 : 0, in.screen.name);
}
