#include "receiver/screen/screen.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "receiver/context/context.h"
#include "receiver/discovery/connect_request.h"
#include "receiver/discovery/sender_roster.h"
#include "receiver/log/log.h"
#include "receiver/present/window.h"
#include "receiver/present/spinner.h"
#include "receiver/profile/profile.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/texts/i18n.h"
#include "receiver/ui/status.h"
#include "receiver/ui/status_input.h"

namespace {

constexpr std::size_t kTitleBytes = 512;

bool is_headless_driver(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

const char* lookup_text(void*, const char* key) { return kx_i18n_get(key); }

// The window was uncovered or resized: what it showed is gone.
bool invalidates_window(const SDL_Event& e) {
  return e.type == SDL_WINDOWEVENT &&
         (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
}

kx_status_view current_view(const kx_window* d) {
  if (kx_window_video_shown(d) != 0) return kx_status_view::video;
  return kx_window_connecting_shown(d) != 0 ? kx_status_view::connecting : kx_status_view::status;
}

kx_status_geometry current_geometry(const kx_window* d) {
  kx_status_geometry g{};
  if (kx_window_size(d, &g.window_width, &g.window_height) != 0) g.window_width = g.window_height = 0;
  if (kx_window_output_size(d, &g.output_width, &g.output_height) != 0) g.output_width = g.output_height = 0;
  return g;
}

void output_size(const kx_window* d, int* width, int* height) {
  // Not positive when unknown: the screens then take their default size.
  if (kx_window_output_size(d, width, height) != 0) *width = *height = 0;
}

// The roster and the request state for the sender picker.
void show_picker(kx_receiver_context* ctx) {
  const kx_sender_roster& roster = ctx->discovery.roster;
  kx_sender_picker_entry entries[KX_PICKER_MAX_ENTRIES] = {};
  for (int i = 0; i < roster.count && i < KX_PICKER_MAX_ENTRIES; ++i) {
    std::snprintf(entries[i].name, sizeof entries[i].name, "%s", roster.entries[i].name);
    std::snprintf(entries[i].address, sizeof entries[i].address, "%s", roster.entries[i].address);
    entries[i].paired = roster.entries[i].paired;
    entries[i].busy = roster.entries[i].busy;
  }
  kx_status_set_sender_picker(ctx->ui.status, entries, roster.count, kx_sender_roster_target_index(&roster));
  kx_status_set_connect_request_pending(ctx->ui.status, kx_connect_request_pending(&ctx->discovery.request) ? 1 : 0);
}

// What the status screen says, whichever view the window shows; `status_line` holds the status.
kx_status_texts status_texts(const kx_receiver_context* ctx, char* status_line, std::size_t size) {
  kx_screen_texts_status_line(ctx, status_line, size);
  const char* sender = ctx->session.hello_received && ctx->texts.sender_name[0] != '\0' ? ctx->texts.sender_name
                                                                                        : ctx->texts.waiting_text;
  return kx_status_texts{ctx->texts.host_label, status_line,          sender, ctx->texts.panel_text,
                         ctx->texts.mode_text,  ctx->texts.language_line, nullptr};
}

void draw_status(kx_receiver_context* ctx, const kx_status_texts& texts) {
  kx_window* d = ctx->present.window;
  kx_status* st = ctx->ui.status;
  const char* notice1 = "";
  const char* notice2 = "";
  kx_screen_texts_notice(ctx, &notice1, &notice2);
  show_picker(ctx);
  kx_status_set_display_notice(st, notice1, notice2);

  int width = 0, height = 0;
  output_size(d, &width, &height);
  kx_status_bitmap bmp{};
  if (kx_status_render(st, texts, width, height, &bmp) != 0) return;
  const bool on_window = ctx->ui.shown && ctx->ui.shown_revision == bmp.revision && kx_window_video_shown(d) == 0 &&
                         kx_window_connecting_shown(d) == 0;
  if (on_window) return;
  const kx_window_screen screen{kx_window_screen_kind::status, bmp.pixels, bmp.stride, bmp.width, bmp.height,
                              bmp.revision};
  ctx->ui.shown = kx_window_present_screen(d, screen) == 0;
  ctx->ui.shown_revision = bmp.revision;
}

// The title says what the status screen says, also over the connecting splash and the picture.
void show_title(kx_receiver_context* ctx, const kx_status_texts& texts) {
  char title[kTitleBytes];
  kx_status_window_title(ctx->ui.status, texts, title, sizeof title);
  if (ctx->ui.title == title) return;
  kx_window_set_title(ctx->present.window, title);
  ctx->ui.title = title;
}

// Presented once per spinner step; the bitmap itself is redrawn only when its size changes.
void draw_splash(kx_receiver_context* ctx) {
  kx_window* d = ctx->present.window;
  const std::uint64_t step = SDL_GetTicks64() / KX_SPINNER_STEP_MS;
  if (kx_window_connecting_shown(d) != 0 && step == ctx->ui.splash_step) return;
  int width = 0, height = 0;
  output_size(d, &width, &height);
  kx_status_bitmap bmp{};
  if (kx_status_render_splash(ctx->ui.status, width, height, &bmp) != 0) return;
  const kx_window_screen screen{kx_window_screen_kind::splash, bmp.pixels, bmp.stride, bmp.width, bmp.height,
                              bmp.revision};
  ctx->ui.shown = false;
  if (kx_window_present_screen(d, screen) == 0) ctx->ui.splash_step = step;
}

}  // namespace

int kx_screen_open(kx_receiver_context* ctx, bool fullscreen) {
  // SIGINT and SIGTERM stay with the receiver's own handler.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    kx_log_error(KX_LOG_DISP, "SDL_Init: %s", SDL_GetError());
    kx_log_bare(qv::log::Level::error, KX_LOG_MAIN, "kx_disp_create failed");
    return -1;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (is_headless_driver(driver)) {
    ctx->present.headless = true;
    kx_log_notice(KX_LOG_DISP, "%s video driver: running without a window", driver);
    return 0;
  }
  ctx->present.window = kx_window_create(fullscreen ? 1 : 0);
  if (ctx->present.window == nullptr) {
    kx_log_bare(qv::log::Level::error, KX_LOG_MAIN, "kx_disp_create failed");
    SDL_Quit();
    return -1;
  }
  ctx->ui.status = kx_status_create(lookup_text, nullptr);
  return 0;
}

void kx_screen_close(kx_receiver_context* ctx) {
  kx_status_destroy(ctx->ui.status);
  ctx->ui = kx_ui_context{};
  if (ctx->present.window != nullptr) {
    kx_window_destroy(ctx->present.window);  // shuts SDL down
  } else if (ctx->present.headless) {
    SDL_Quit();
  }
  ctx->present = kx_present_context{};
}

int kx_screen_display_index(const kx_receiver_context* ctx) {
  if (ctx->present.window != nullptr) return SDL_GetWindowDisplayIndex(kx_window_sdl(ctx->present.window));
  return ctx->present.headless ? 0 : -1;
}

bool kx_screen_probe_display(const kx_receiver_context* ctx, kx_profile_screen* screen) {
  const int display = kx_screen_display_index(ctx);
  return display >= 0 && kx_profile_screen_probe(display, screen) == 0;
}

bool kx_screen_is_quit(const SDL_Event& e) {
  const bool ctrl_q = e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL) != 0;
  return ctrl_q || e.type == SDL_QUIT;
}

void kx_screen_note_event(kx_receiver_context* ctx, const SDL_Event& e) {
  if (invalidates_window(e)) {
    ctx->ui.shown = false;
    if (ctx->present.window != nullptr) kx_window_repaint(ctx->present.window);
  }
}

std::uint32_t kx_screen_handle_input(kx_receiver_context* ctx, const SDL_Event& e, bool intercepting) {
  if (ctx->ui.status == nullptr) return 0;
  return kx_status_input_handle(ctx->ui.status, e, current_view(ctx->present.window), intercepting,
                                current_geometry(ctx->present.window));
}

void kx_screen_draw(kx_receiver_context* ctx) {
  if (ctx->present.window == nullptr || ctx->ui.status == nullptr) return;
  kx_status_set_language(ctx->ui.status, kx_i18n_current_language());
  kx_status_set_ip_label_key(ctx->ui.status, ctx->texts.address_label_key);
  char status_line[KX_STATUS_LINE_CHARS];
  const kx_status_texts texts = status_texts(ctx, status_line, sizeof status_line);
  if (ctx->link.client_fd < 0 || !ctx->session.hello_received) {
    draw_status(ctx, texts);
  } else if (!ctx->session.picture_shown) {
    draw_splash(ctx);
  }
  show_title(ctx, texts);
}

void kx_screen_session_ended(kx_receiver_context* ctx) {
  ctx->ui.shown = false;  // the window shows the last picture until the status screen is presented again
  kx_window* d = ctx->present.window;
  if (d == nullptr) return;
  kx_window_set_connection_state(d, 0);
  kx_window_set_cursor(d, 0, 0, 1, 1, 0, 0, 0);
}
