#include "receiver/app/loop.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "receiver/app/settings.h"
#include "receiver/context/context.h"
#include "receiver/decode/decode_worker.h"
#include "receiver/link/tx_queue.h"
#include "receiver/log/log.h"
#include "receiver/menu/privacy_menu.h"
#include "receiver/present/window.h"
#include "receiver/screen/screen.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/session/advertising.h"
#include "receiver/session/clipboard.h"
#include "receiver/session/connection.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/display_profile.h"
#include "receiver/session/display_tweaks.h"
#include "receiver/session/frame_rate.h"
#include "receiver/session/handshake_pool.h"
#include "receiver/session/input_bridge.h"
#include "receiver/session/media.h"
#include "receiver/session/video.h"
#include "receiver/ui/status.h"

namespace {

constexpr useconds_t kIdleSleepUs = 1000;
constexpr std::uint32_t kDiscoveryActions =
    KX_ACTION_CONNECT | KX_ACTION_TAKE_PICKED_SENDER | KX_ACTION_NEXT_SENDER | KX_ACTION_PREVIOUS_SENDER;

// Drains the window's events: each goes to the own-desktop view, then to the input capture, and what
// that leaves to the status screen. The action bits (KX_ACTION_*) they give.
std::uint32_t poll_window_events(kx_receiver_context* ctx) {
  std::uint32_t actions = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (kx_screen_is_quit(e)) {
      actions |= KX_ACTION_QUIT;
      continue;
    }
    kx_screen_note_event(ctx, e);
    kx_desktop_view_window_event(ctx, e);
    if (kx_input_bridge_window_event(ctx, e)) continue;
    actions |= kx_screen_handle_input(ctx, e, kx_input_bridge_intercepting(ctx));
  }
  return actions;
}

void cycle_language(kx_receiver_context* ctx) {
  std::snprintf(ctx->settings.language_pref, sizeof ctx->settings.language_pref, "%s",
                kx_settings_next_language(ctx->settings.language_pref));
  if (kx_settings_write_language(ctx->settings.folder, ctx->settings.language_pref) != 0)
    kx_log_error(KX_LOG_MAIN, "could not save the language preference in %s", ctx->settings.folder.c_str());
  kx_screen_texts_apply_language_preference(ctx);
}

void refresh_addresses(kx_receiver_context* ctx) {
  kx_link_addresses fresh;
  kx_link_addresses_probe(&fresh);
  if (kx_link_addresses_equal(&fresh, &ctx->addresses)) return;
  ctx->addresses = fresh;
  kx_screen_texts_rebuild_host(ctx);
  kx_link_addresses_print_changed(&ctx->addresses);
  kx_advertising_addresses_changed(ctx);
}

void refresh_every_second(kx_receiver_context* ctx, std::uint64_t now) {
  const bool due = ctx->loop.refresh_due || now < ctx->loop.last_refresh_ms ||
                   now - ctx->loop.last_refresh_ms >= KX_REFRESH_PERIOD_MS;
  if (!due) return;
  ctx->loop.refresh_due = false;
  ctx->loop.last_refresh_ms = now;
  if (kx_display_profile_refresh_scaling(ctx)) {
    if (ctx->link.client_fd >= 0 && ctx->session.hello_received) kx_display_profile_send(ctx);
    if (ctx->link.client_fd < 0) kx_screen_texts_rebuild_idle_mode(ctx);
  }
  refresh_addresses(ctx);
}

// A session whose only work arrives on descriptors: none of the relays or the input capture, which are
// served by polling, runs.
bool driven_by_descriptors(const kx_receiver_context* ctx) {
  return ctx->link.client_fd >= 0 && ctx->sec.session.state == KX_SEC_ESTABLISHED && !ctx->link.closing &&
         ctx->input.path == kx_capture_path::off && !kx_media_relays_active(ctx);
}

// Events already read off the window system's connection leave its descriptor quiet.
bool window_events_waiting(const kx_receiver_context* ctx) {
  if (ctx->present.window == nullptr) return false;
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

// Sleeps until the sender's socket has bytes to read (while the decoder can take them) or room for what
// waits to be sent, the decode worker finished a job, or the window has events; at most
// KX_QUIET_WAIT_MS, for the periodic work.
void wait_for_descriptors(kx_receiver_context* ctx) {
  if (window_events_waiting(ctx)) return;
  kx_decode_worker* worker = ctx->decode.worker;
  short link_events = ctx->link.tx.held > 0 ? POLLOUT : 0;
  if (kx_decode_worker_pending(worker) <= 1) link_events |= POLLIN;
  pollfd fds[3] = {{ctx->link.client_fd, link_events, 0}, {kx_decode_worker_wake_fd(worker), POLLIN, 0}, {-1, POLLIN, 0}};
  if (ctx->present.window != nullptr) fds[2].fd = kx_window_event_fd(ctx->present.window);
  poll(fds, 3, KX_QUIET_WAIT_MS);  // an interrupted or failed wait only ends the pass early
  kx_decode_worker_clear_wake(worker);
}

void wait_for_work(kx_receiver_context* ctx) {
  if (driven_by_descriptors(ctx)) {
    wait_for_descriptors(ctx);
  } else {
    usleep(kIdleSleepUs);
  }
}

}  // namespace

void kx_loop_apply_actions(kx_receiver_context* ctx, std::uint32_t actions) {
  if (ctx->link.client_fd >= 0) return;
  if ((actions & KX_ACTION_CYCLE_LANGUAGE) != 0) cycle_language(ctx);
  if ((actions & kDiscoveryActions) != 0) kx_advertising_apply_actions(ctx, actions, kx_context_now(ctx));
}

bool kx_loop_pass(kx_receiver_context* ctx, bool* may_sleep) {
  const std::uint32_t actions = poll_window_events(ctx);
  kx_privacy_menu_serve();
  if ((actions & KX_ACTION_QUIT) != 0 || ctx->loop.quit_requested) return false;
  const std::uint64_t now = kx_context_now(ctx);
  kx_loop_apply_actions(ctx, actions);
  kx_advertising_serve(ctx, now);
  kx_desktop_view_serve(ctx, now);
  refresh_every_second(ctx, now);

  bool active = false;
  if (ctx->link.client_fd >= 0 && ctx->sec.session.state == KX_SEC_ESTABLISHED) {
    active = kx_connection_read_pass(ctx);
  } else {
    active = kx_handshake_pool_serve(ctx);
  }
  kx_screen_texts_refresh_pairing_pause(ctx, now);
  kx_clipboard_poll(ctx, now);
  kx_input_bridge_serve(ctx, now);
  kx_input_bridge_poll_permissions(ctx, now);
  kx_media_send_relays(ctx);
  kx_display_tweaks_poll(ctx, kx_context_now(ctx));
  kx_connection_finish_pass(ctx, kx_context_now(ctx));
  if (ctx->link.client_fd >= 0) kx_video_present_latest(ctx);
  kx_screen_draw(ctx);
  kx_frame_rate_report(&ctx->frame_rate, kx_context_now(ctx));
  *may_sleep = ctx->link.client_fd < 0 || !ctx->session.picture_shown || !active;
  return true;
}

void kx_loop_run(kx_receiver_context* ctx, const volatile std::sig_atomic_t* stop) {
  while (*stop == 0) {
    bool may_sleep = true;
    if (!kx_loop_pass(ctx, &may_sleep)) break;
    if (may_sleep) wait_for_work(ctx);
  }
}
