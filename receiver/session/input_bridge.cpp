#include "receiver/session/input_bridge.h"

#include <SDL.h>
#include <poll.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/privacy/input_access.h"
#include "receiver/context/context.h"
#include "receiver/desktop/desktop_space.h"
#include "receiver/input/input_inject.h"
#include "receiver/input/input_log.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/present/window.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/connection.h"
#include "receiver/session/display_profile.h"
#include "receiver/wire/json_read.h"
#include "receiver/wire/log_text.h"

namespace {

bool receiver_master(const kx_receiver_context* ctx) {
  return std::strcmp(ctx->session.input_mode, KX_INPUT_MODE_RECEIVER_MASTER) == 0;
}

const char* path_name(kx_capture_path path) { return path == kx_capture_path::global ? "global-tap" : "sdl-fallback"; }

void set_display_flags(kx_receiver_context* ctx, bool intercept, bool capture) {
  if (ctx->present.window == nullptr) return;
  kx_window_set_input_intercept_active(ctx->present.window, intercept ? 1 : 0);
  kx_window_set_input_capture_active(ctx->present.window, capture ? 1 : 0);
}

void capture_off(kx_receiver_context* ctx) {
  kx_input_context& in = ctx->input;
  const bool was_on = in.path != kx_capture_path::off;
  in.listener.reset();
  in.path = kx_capture_path::off;
  kx_input_queue_clear(&in.fallback.queue);
  kx_gesture_bridge_set_active(&in.gesture, false);
  set_display_flags(ctx, false, false);
  if (was_on) kx_input_log_write("[input] input capture disabled");
}

// The main display's horizontal extent for the edge switch.
kx_relay_edges main_display_edges() {
  kx_relay_edges edges;
  SDL_Rect bounds{};
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0) {
    edges.known = true;
    edges.left = bounds.x;
    edges.right = bounds.x + bounds.w - 1;
  }
  return edges;
}

// Events pass to the sender only while the window is on the desktop the user looks at.
bool forward_gate(kx_receiver_context* ctx) {
  SDL_Window* window = ctx->present.window != nullptr ? kx_window_sdl(ctx->present.window) : nullptr;
  const int on = kx_desktop_space_shows(window);
  if (on != ctx->input.on_current_desktop) {
    ctx->input.on_current_desktop = on;
    kx_log_info(KX_LOG_INPUT, "forward-gate on_active_space=%d (window=%s)", on,
                 window != nullptr ? "found" : "none");
  }
  return on == 1;
}

kx_local_input_event make_event(std::uint32_t kind) {
  kx_local_input_event e;
  e.kind = kind;
  return e;
}

void send_all(kx_receiver_context* ctx, const std::vector<kx_local_input_event>& events) {
  for (const auto& e : events) kx_input_bridge_send(ctx, e);
}

void serve_listener(kx_receiver_context* ctx, std::uint64_t now) {
  kx_input_context& in = ctx->input;
  if (in.listener == nullptr) return;
  pollfd p{in.listener->fileDescriptor(), POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  std::vector<qv::input::InputEvent> events;
  if (in.listener->drain(&events) == qv::input::InputError::displayUnavailable) {
    kx_input_log_write("[input] the display went away; using SDL fallback");
    in.listener.reset();
    in.path = kx_capture_path::window;
    set_display_flags(ctx, true, true);
  }
  const bool forward = receiver_master(ctx) && !ctx->desktop.shown && forward_gate(ctx);
  const kx_relay_edges edges = main_display_edges();
  for (const auto& event : events) {
    kx_relay_output out;
    kx_input_relay_event(&in.relay, event, now, edges, forward, &out);
    if (out.own_desktop_toggle) kx_desktop_view_key_pressed(ctx, "input-tap");
    send_all(ctx, out.events);
  }
}

qv::input::InputInjector* injector(kx_receiver_context* ctx) {
  kx_input_context& in = ctx->input;
  if (in.injector == nullptr && !in.injector_unavailable_logged) {
    qv::input::InputError e = qv::input::InputError::none;
    in.injector = qv::input::openX11InputInjector("", &e);
    if (in.injector == nullptr) {
      kx_input_log_write("[input] input injection unavailable: %s", qv::input::describe(e));
      in.injector_unavailable_logged = true;
    }
  }
  return in.injector.get();
}

void release_injected(kx_receiver_context* ctx) {
  if (ctx->input.injector != nullptr) ctx->input.injector->releaseAll();
}

// The window's own wheel events while the global path listens: a horizontal touchpad scroll switches the
// Space (the global path sends the scroll itself).
bool space_gesture(kx_receiver_context* ctx, const SDL_MouseWheelEvent& w) {
  const double flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
  const kx_gesture_result r = kx_gesture_bridge_wheel(&ctx->input.gesture, -w.preciseX * flip, w.preciseY * flip,
                                                      static_cast<double>(w.timestamp) / 1000.0);
  if (r.direction != 0) kx_input_bridge_send(ctx, make_event(r.direction > 0 ? KX_INPUT_NEXT_SPACE : KX_INPUT_PREV_SPACE));
  return r.swallowed;
}

}  // namespace

void kx_input_bridge_refresh(kx_receiver_context* ctx) {
  kx_input_context& in = ctx->input;
  if (!receiver_master(ctx) || ctx->link.client_fd < 0 || ctx->desktop.shown) {
    capture_off(ctx);
    return;
  }
  if (in.path == kx_capture_path::global && in.listener != nullptr) return;
  qv::input::InputError e = qv::input::InputError::none;
  in.listener = qv::input::InputListener::open("", &e);
  if (in.listener != nullptr) {
    kx_input_log_write("[input] global event tap enabled for receiverMaster mode (consume=false)");
    in.path = kx_capture_path::global;
  } else {
    kx_input_log_write("[input] global event tap unavailable; will fall back to SDL window input");
    in.path = kx_capture_path::window;
  }
  set_display_flags(ctx, true, in.path == kx_capture_path::window);
  kx_gesture_bridge_set_active(&in.gesture, true);
  kx_input_log_write("[input] receiverMaster capture path = %s", path_name(in.path));
}

int kx_input_bridge_send(kx_receiver_context* ctx, const kx_local_input_event& e) {
  if (ctx->link.client_fd < 0 || !receiver_master(ctx)) return -1;
  std::string json;
  if (!kx_input_event_json(e, &json)) return -1;
  if (kx_connection_send_sealed(ctx, KX_PKT_INPUT_EVENT, reinterpret_cast<const std::uint8_t*>(json.data()),
                              json.size()) != 0)
    return -1;
  const std::uint64_t n = ++ctx->input.sent;
  if (kx_input_log_sampled(n)) {
    // Key codes stay out of the log: they are what the user typed.
    kx_input_log_write("[input][receiver->sender] send #%llu kind=%s dx=%d dy=%d sx=%d sy=%d mode=%s",
                          static_cast<unsigned long long>(n), kx_input_event_kind_name(e.kind), e.dx, e.dy, e.scroll_x,
                          e.scroll_y, ctx->session.input_mode);
  }
  return 0;
}

void kx_input_bridge_serve(kx_receiver_context* ctx, std::uint64_t now_ms) {
  if (ctx->link.client_fd < 0) return;
  serve_listener(ctx, now_ms);
  kx_local_input_event e;
  while (kx_input_queue_pop(&ctx->input.fallback.queue, &e) == 1) kx_input_bridge_send(ctx, e);
}

bool kx_input_bridge_window_event(kx_receiver_context* ctx, const SDL_Event& event) {
  if (ctx->input.path == kx_capture_path::global && event.type == SDL_MOUSEWHEEL) return space_gesture(ctx, event.wheel);
  if (ctx->input.path != kx_capture_path::window) return false;
  if (ctx->desktop.shown || !forward_gate(ctx)) return false;
  int width = 0, height = 0;
  if (ctx->present.window != nullptr) kx_window_size(ctx->present.window, &width, &height);
  kx_input_fallback_event(&ctx->input.fallback, event, width);
  return true;
}

bool kx_input_bridge_intercepting(const kx_receiver_context* ctx) { return ctx->input.path != kx_capture_path::off; }

void kx_input_bridge_inject(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  std::string kind;
  if (!kx_json_read_record(KX_PKT_INPUT_EVENT, payload, len, obj) ||
      !kx_json_read_string(obj, "kind", KX_INPUT_KIND_MAX, kind))
    return;
  kx_input_log_received(++ctx->input.received, kind, len);
  // While the receiver drives the sender, the sender's screen shows our input: posting its events here
  // would send them straight back.
  if (receiver_master(ctx)) return;
  qv::input::InputInjector* target = injector(ctx);
  if (target != nullptr) kx_input_inject_apply(target, obj);
}

void kx_input_bridge_mode_changed(kx_receiver_context* ctx) {
  kx_input_log_write("[input] control mode updated to %s", kx_log_text(ctx->session.input_mode).c_str());
  release_injected(ctx);
  if (!receiver_master(ctx)) kx_input_relay_reset(&ctx->input.relay);
  kx_input_bridge_refresh(ctx);
}

void kx_input_bridge_session_ended(kx_receiver_context* ctx) {
  release_injected(ctx);
  kx_input_relay_reset(&ctx->input.relay);
  kx_input_bridge_refresh(ctx);
}

void kx_input_bridge_grants(qv::privacy::InputAccessProbe* probe, int* accessibility, int* input_monitoring) {
  const qv::privacy::InputAccess access = probe->check();
  *accessibility = access.accessibility() ? 1 : 0;
  *input_monitoring = access.inputMonitoring() ? 1 : 0;
}

void kx_input_bridge_poll_permissions(kx_receiver_context* ctx, std::uint64_t now_ms) {
  kx_input_context& in = ctx->input;
  const bool due = in.input_monitoring < 0 || now_ms < in.last_permission_poll_ms ||
                   now_ms - in.last_permission_poll_ms >= KX_PERMISSION_POLL_MS;
  if (!due) return;
  in.last_permission_poll_ms = now_ms;
  int accessibility = 0, monitoring = 0;
  kx_input_bridge_grants(&in.access_probe, &accessibility, &monitoring);
  if (accessibility == in.accessibility && monitoring == in.input_monitoring) return;
  in.accessibility = accessibility;
  in.input_monitoring = monitoring;
  kx_input_bridge_refresh(ctx);
  if (ctx->link.client_fd >= 0 && ctx->session.hello_received) kx_display_profile_send(ctx);
  kx_input_log_write("[input] permission state changed inputMonitoring=%s accessibility=%s",
                        monitoring != 0 ? "true" : "false", accessibility != 0 ? "true" : "false");
}

void kx_input_bridge_release_modifiers(kx_receiver_context* ctx) {
  std::vector<kx_local_input_event> events;
  kx_input_relay_release_modifiers(&ctx->input.relay, &events);
  send_all(ctx, events);
}
