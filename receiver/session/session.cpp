#include "receiver/session/session.h"

#include <cstdio>

#include "receiver/context/context.h"
#include "receiver/log/log.h"
#include "receiver/menu/power.h"
#include "receiver/screen/screen.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/session/advertising.h"
#include "receiver/session/clipboard.h"
#include "receiver/session/connection.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/display_tweaks.h"
#include "receiver/session/input_bridge.h"
#include "receiver/session/media.h"
#include "receiver/session/video.h"

void kx_session_end(kx_receiver_context* ctx) {
  if (!ctx->link.announced) {
    kx_connection_close(ctx);  // no handshake message came: nothing of a session started, nothing to show
    return;
  }
  const bool had_hello = ctx->session.hello_received;
  kx_connection_close(ctx);
  ctx->session.hello_received = false;
  ctx->session.picture_shown = false;
  ctx->session.bad_cursor_image_logged = false;
  std::snprintf(ctx->session.input_mode, sizeof ctx->session.input_mode, "%s", KX_INPUT_MODE_OFF);
  kx_input_bridge_session_ended(ctx);
  kx_desktop_view_session_ended(ctx);
  kx_power_set_session_awake(&ctx->menu.power, false);
  kx_screen_session_ended(ctx);
  kx_screen_texts_refresh_idle_texts(ctx);
  kx_advertising_session_closed(ctx, had_hello);
  kx_clipboard_session_ended(ctx);
  kx_video_reset(ctx);
  kx_media_session_ended(ctx);
  kx_display_tweaks_session_ended(ctx);
  kx_log_notice(KX_LOG_MAIN, "client disconnected");
}
