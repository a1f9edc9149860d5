#include "receiver/session/desktop_view.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "receiver/context/context.h"
#include "receiver/desktop/view_message.h"
#include "receiver/link/connection_log.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/present/window.h"
#include "receiver/session/connection.h"
#include "receiver/session/input_bridge.h"
#include "receiver/wire/json_read.h"

namespace {

constexpr std::size_t kViewMax = 31;

SDL_Window* window_of(kx_receiver_context* ctx) {
  return ctx->present.window != nullptr ? kx_window_sdl(ctx->present.window) : nullptr;
}

void send_view(kx_receiver_context* ctx) {
  const char* text = kx_view_message(ctx->desktop.shown, ctx->desktop.reason);
  kx_connection_send_sealed(ctx, KX_PKT_RECEIVER_VIEW, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

bool allowed(const kx_receiver_context* ctx) { return ctx->link.client_fd >= 0 && ctx->session.hello_received; }

void hide_window(kx_receiver_context* ctx) {
  if (SDL_Window* w = window_of(ctx)) SDL_HideWindow(w);
}

void show_window(kx_receiver_context* ctx) {
  if (SDL_Window* w = window_of(ctx)) {
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
  }
}

void present_kept_picture(kx_receiver_context* ctx) {
  kx_desktop_context& d = ctx->desktop;
  if (d.pending_frame != nullptr && ctx->present.window != nullptr)
    kx_window_render_frame(ctx->present.window, d.pending_frame, d.pending_full_range);
  d.pending_frame = nullptr;
}

void enter(kx_receiver_context* ctx) {
  kx_input_bridge_release_modifiers(ctx);
  kx_input_bridge_refresh(ctx);
  if (ctx->present.window != nullptr) kx_window_set_own_desktop(ctx->present.window, 1);
  hide_window(ctx);
}

void leave(kx_receiver_context* ctx) {
  show_window(ctx);
  if (ctx->present.window != nullptr) kx_window_set_own_desktop(ctx->present.window, 0);
  kx_input_bridge_refresh(ctx);
  present_kept_picture(ctx);
}

bool prompt_decided(const kx_receiver_context* ctx) {
  const auto kind = ctx->desktop.reason == KX_OWN_DESKTOP_REASON_CAMERA ? qv::privacy::MediaKind::camera
                                                                        : qv::privacy::MediaKind::microphone;
  return ctx->desktop.media->authorization(kind) != qv::privacy::MediaAuthorization::undetermined;
}

void poll_prompt(kx_receiver_context* ctx, std::uint64_t now) {
  kx_desktop_context& d = ctx->desktop;
  if (now >= d.last_prompt_poll_ms && now - d.last_prompt_poll_ms < KX_PROMPT_POLL_MS) return;
  d.last_prompt_poll_ms = now;
  if (d.reason == KX_OWN_DESKTOP_REASON_NONE || !d.shown) return;
  if (prompt_decided(ctx)) {
    kx_desktop_view_set(ctx, 0, "prompt answered");
  } else if (now >= d.prompt_started_ms && now - d.prompt_started_ms >= KX_PROMPT_WAIT_MS) {
    kx_desktop_view_set(ctx, 0, "prompt wait timed out");
  }
}

}  // namespace

void kx_desktop_view_set(kx_receiver_context* ctx, int state, const char* reason) {
  kx_desktop_context& d = ctx->desktop;
  const bool may = allowed(ctx);
  const bool want = state < 0 ? !d.shown : state != 0;
  if (!want) d.reason = KX_OWN_DESKTOP_REASON_NONE;
  if ((want && !may) || want == d.shown) return;
  d.shown = want;
  kx_own_desktop_set_state(&d.triggers, may, want);
  if (want) {
    enter(ctx);
  } else {
    leave(ctx);
  }
  if (ctx->link.client_fd >= 0) send_view(ctx);
  kx_connection_log_event(want ? "own_desktop" : "sender_view", 0);
  kx_log_notice(KX_LOG_MAIN, "own desktop=%d (%s)", want ? 1 : 0, reason != nullptr ? reason : "?");
}

void kx_desktop_view_show_for_prompt(kx_receiver_context* ctx, int reason) {
  kx_desktop_context& d = ctx->desktop;
  if (d.shown) return;
  d.reason = reason;
  d.prompt_started_ms = kx_context_now(ctx);
  kx_desktop_view_set(ctx, 1, reason == KX_OWN_DESKTOP_REASON_CAMERA ? "camera prompt" : "microphone prompt");
  if (!d.shown) d.reason = KX_OWN_DESKTOP_REASON_NONE;
}

void kx_desktop_view_key_pressed(kx_receiver_context* ctx, const char* source) {
  kx_own_desktop_fire(&ctx->desktop.triggers, -1, source, kx_context_now(ctx));
}

void kx_desktop_view_serve(kx_receiver_context* ctx, std::uint64_t now_ms) {
  kx_own_desktop_triggers& t = ctx->desktop.triggers;
  kx_own_desktop_serve(&t, now_ms);
  kx_own_desktop_request request{};
  while (kx_own_desktop_take(&t, &request)) kx_desktop_view_set(ctx, request.state, request.source);
  poll_prompt(ctx, now_ms);
}

void kx_desktop_view_window_event(kx_receiver_context* ctx, const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return;
  kx_desktop_context& d = ctx->desktop;
  const std::uint64_t now = kx_context_now(ctx);
  if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && d.triggers.armed && !d.shown) {
    kx_own_desktop_fire(&d.triggers, 1, "app-hidden", now);
  } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && d.shown) {
    kx_own_desktop_fire(&d.triggers, 0, "app-shown", now);
  }
}

void kx_desktop_view_handle_packet(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_RECEIVER_VIEW, payload, len, obj)) return;
  const std::string view = kx_json_read_string_or(obj, "view", kViewMax, "");
  if (view == "ownDesktop") kx_desktop_view_set(ctx, 1, "sender");
  if (view == "sender") kx_desktop_view_set(ctx, 0, "sender");
  if (ctx->link.client_fd >= 0) send_view(ctx);
}

void kx_desktop_view_session_began(kx_receiver_context* ctx) {
  kx_desktop_context& d = ctx->desktop;
  kx_own_desktop_set_state(&d.triggers, true, d.shown);
  if (!d.show_app_at_hello) return;
  d.show_app_at_hello = false;
  show_window(ctx);
}

void kx_desktop_view_session_ended(kx_receiver_context* ctx) {
  kx_desktop_context& d = ctx->desktop;
  d.reason = KX_OWN_DESKTOP_REASON_NONE;
  if (d.shown) {
    d.shown = false;
    d.show_app_at_hello = true;
    if (ctx->present.window != nullptr) kx_window_set_own_desktop(ctx->present.window, 0);
  }
  kx_own_desktop_set_state(&d.triggers, false, false);
  d.triggers.pending.clear();
  d.pending_frame = nullptr;
}

bool kx_desktop_view_keep_picture(kx_receiver_context* ctx, const qv::pixel::PixelBufferRef& buffer, int full_range) {
  if (!ctx->desktop.shown) return false;
  ctx->desktop.pending_frame = buffer;
  ctx->desktop.pending_full_range = full_range;
  return true;
}
