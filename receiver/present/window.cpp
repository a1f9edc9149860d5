#include "receiver/present/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <memory>

#include "receiver/log/log.h"
#include "receiver/present/render_driver.h"
#include "receiver/present/spinner.h"
#include "receiver/present/video_renderer.h"

namespace {

constexpr const char* kWindowTitle = "Quorvastine Receiver";
constexpr const char* kFallbackDisplayName = "Receiver Display";
constexpr int kWindowedWidth = 980;
constexpr int kWindowedHeight = 620;
// A cursor move redraws the picture itself only when frames have paused this long.
constexpr Uint32 kCursorRedrawAfterMs = 40;
constexpr float kMinCursorPoints = 0.5f;
constexpr float kMaxCursorPoints = 256.0f;

}  // namespace

struct kx_window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<KXVideoRenderer> video;
  SDL_Texture* screen_texture = nullptr;
  kx_window_screen_kind screen_kind = kx_window_screen_kind::status;
  int screen_width = 0;
  int screen_height = 0;
  std::uint64_t screen_revision = 0;
  bool fullscreen_allowed = false;
  bool video_shown = false;
  bool connecting_shown = false;
  bool input_capture_active = false;
  bool input_intercept_active = false;
  bool own_desktop_shown = false;
  bool shield = false;  // kept above other windows while the picture covers the screen
  kx_cursor_state cursor;
  Uint32 last_frame_ms = 0;
  int video_width = 0;  // the last picture's size
  int video_height = 0;
};

namespace {

// In a window a picture that fits the display is shown at its own size, one picture pixel to one pixel.
// Streams are never smaller than the default window; a smaller picture keeps it.
void windowed_size(const kx_window* d, int* width, int* height) {
  *width = kWindowedWidth;
  *height = kWindowedHeight;
  if (!d->video_shown || d->video_width < kWindowedWidth || d->video_height < kWindowedHeight) return;
  const int display = SDL_GetWindowDisplayIndex(d->window);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return;
  if (d->video_width > usable.w || d->video_height > usable.h) return;
  *width = d->video_width;
  *height = d->video_height;
}

void refresh_window_mode(kx_window* d) {
  const bool fullscreen = (d->video_shown || d->connecting_shown) && d->fullscreen_allowed;
  if (fullscreen) {
    SDL_SetWindowFullscreen(d->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(d->window, 0);
    int width = 0, height = 0;
    windowed_size(d, &width, &height);
    SDL_SetWindowSize(d->window, width, height);
    const int display = SDL_GetWindowDisplayIndex(d->window);
    const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display);
    SDL_SetWindowPosition(d->window, centred, centred);
  }
  const bool hide = !d->own_desktop_shown && (fullscreen || d->input_capture_active || d->input_intercept_active);
  SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
  const bool shield = fullscreen && !d->own_desktop_shown;
  if (shield != d->shield) {
    d->shield = shield;
    SDL_SetWindowAlwaysOnTop(d->window, shield ? SDL_TRUE : SDL_FALSE);
    kx_log_notice(KX_LOG_DISPLAY, "monitor shield=%d level=%ld", shield ? 1 : 0, shield ? 1L : 0L);
  }
}

void set_states(kx_window* d, bool video, bool connecting) {
  if (d->video_shown == video && d->connecting_shown == connecting) return;
  d->video_shown = video;
  d->connecting_shown = connecting;
  refresh_window_mode(d);
}

void note_video_size(kx_window* d, int width, int height) {
  if (d->video_width == width && d->video_height == height) return;
  d->video_width = width;
  d->video_height = height;
  refresh_window_mode(d);
}

void set_flag(kx_window* d, bool* flag, int value) {
  if (*flag == (value != 0)) return;
  *flag = value != 0;
  refresh_window_mode(d);
}

int finish_frame(kx_window* d, int uploaded) {
  if (uploaded != 0) return -1;
  d->last_frame_ms = SDL_GetTicks();
  return d->video->draw(d->cursor);
}

int upload_screen(kx_window* d, const kx_window_screen& s) {
  const bool same = d->screen_texture != nullptr && d->screen_kind == s.kind && d->screen_width == s.width &&
                    d->screen_height == s.height && d->screen_revision == s.revision;
  if (same) return 0;
  if (d->screen_texture == nullptr || d->screen_width != s.width || d->screen_height != s.height) {
    if (d->screen_texture != nullptr) SDL_DestroyTexture(d->screen_texture);
    d->screen_texture =
        SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, s.width, s.height);
    if (d->screen_texture == nullptr) {
      kx_log_error(KX_LOG_DISP, "CreateTexture(status): %s", SDL_GetError());
      return -1;
    }
    SDL_SetTextureBlendMode(d->screen_texture, SDL_BLENDMODE_NONE);
  }
  if (SDL_UpdateTexture(d->screen_texture, nullptr, s.pixels, s.stride) != 0) {
    kx_log_error(KX_LOG_DISP, "UpdateTexture(status): %s", SDL_GetError());
    return -1;
  }
  d->screen_kind = s.kind;
  d->screen_width = s.width;
  d->screen_height = s.height;
  d->screen_revision = s.revision;
  return 0;
}

void print_sizes(kx_window* d) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(d->renderer, &info);
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(d->window, &ww, &wh);
  SDL_GetRendererOutputSize(d->renderer, &ow, &oh);
  kx_log_info(KX_LOG_DISP, "renderer = %s", info.name);
  kx_log_info(KX_LOG_DISP, "window %dx%d -> drawable %dx%d", ww, wh, ow, oh);
}

}  // namespace

kx_window* kx_window_create(int fullscreen_allowed) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "best");
  // SIGINT and SIGTERM stay with the receiver's own handler.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    kx_log_error(KX_LOG_DISP, "SDL_Init: %s", SDL_GetError());
    return nullptr;
  }
  auto d = std::make_unique<kx_window>();
  d->window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowedWidth,
                               kWindowedHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (d->window == nullptr) {
    kx_log_error(KX_LOG_DISP, "CreateWindow: %s", SDL_GetError());
    SDL_Quit();
    return nullptr;
  }
  kx_presenter_kind kind = kx_presenter_kind::renderer;
  d->renderer = kx_render_driver_open(d->window, &kind);
  if (d->renderer == nullptr) {
    kx_log_error(KX_LOG_DISP, "CreateRenderer: %s", SDL_GetError());
    SDL_DestroyWindow(d->window);
    SDL_Quit();
    return nullptr;
  }
  SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT709);
  SDL_RenderSetLogicalSize(d->renderer, 0, 0);
  print_sizes(d.get());
  d->fullscreen_allowed = fullscreen_allowed != 0;
  if (kind == kx_presenter_kind::surface) d->video = kx_surface_video_renderer_create(d->window, d->renderer);
  if (d->video == nullptr) d->video = kx_sdl_video_renderer_create(d->renderer);
  refresh_window_mode(d.get());
  SDL_ShowWindow(d->window);
  return d.release();
}

void kx_window_destroy(kx_window* d) {
  if (d == nullptr) return;
  d->video.reset();
  SDL_ShowCursor(SDL_ENABLE);
  if (d->screen_texture != nullptr) SDL_DestroyTexture(d->screen_texture);
  SDL_DestroyRenderer(d->renderer);
  SDL_DestroyWindow(d->window);
  SDL_EnableScreenSaver();
  SDL_Quit();
  delete d;
}

SDL_Window* kx_window_sdl(const kx_window* d) { return d->window; }
SDL_Renderer* kx_window_renderer(const kx_window* d) { return d->renderer; }

int kx_window_event_fd(const kx_window* d) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(d->window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

int kx_window_size(const kx_window* d, int* width, int* height) {
  SDL_GetWindowSize(d->window, width, height);
  return *width > 0 && *height > 0 ? 0 : -1;
}

int kx_window_output_size(const kx_window* d, int* width, int* height) {
  if (SDL_GetRendererOutputSize(d->renderer, width, height) != 0) return -1;
  return *width > 0 && *height > 0 ? 0 : -1;
}

int kx_window_get_info(const kx_window* d, kx_window_info* info) {
  *info = kx_window_info{};
  if (d == nullptr || d->window == nullptr || d->renderer == nullptr) return -1;
  const int display = SDL_GetWindowDisplayIndex(d->window);
  SDL_DisplayMode mode{};
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
    info->display_mode_width = static_cast<std::uint32_t>(mode.w);
    info->display_mode_height = static_cast<std::uint32_t>(mode.h);
  }
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(d->window, &ww, &wh);
  SDL_GetRendererOutputSize(d->renderer, &ow, &oh);
  info->window_width = static_cast<std::uint32_t>(ww);
  info->window_height = static_cast<std::uint32_t>(wh);
  info->drawable_width = static_cast<std::uint32_t>(ow);
  info->drawable_height = static_cast<std::uint32_t>(oh);
  info->panel_width = std::max(info->display_mode_width, info->drawable_width);
  info->panel_height = std::max(info->display_mode_height, info->drawable_height);
  const char* name = display >= 0 ? SDL_GetDisplayName(display) : nullptr;
  std::snprintf(info->display_name, sizeof info->display_name, "%s",
                name != nullptr && name[0] != '\0' ? name : kFallbackDisplayName);
  return 0;
}

void kx_window_set_connection_state(kx_window* d, int connected) {
  if (connected == 0) d->video->forgetCursorImage();
  set_states(d, connected != 0 && d->video_shown, false);
}

void kx_window_set_input_capture_active(kx_window* d, int active) { set_flag(d, &d->input_capture_active, active); }
void kx_window_set_input_intercept_active(kx_window* d, int active) { set_flag(d, &d->input_intercept_active, active); }
void kx_window_set_own_desktop(kx_window* d, int shown) {
  d->video->invalidate();
  set_flag(d, &d->own_desktop_shown, shown);
}
int kx_window_video_shown(const kx_window* d) { return d->video_shown ? 1 : 0; }
int kx_window_connecting_shown(const kx_window* d) { return d->connecting_shown ? 1 : 0; }

int kx_window_render_frame(kx_window* d, const qv::pixel::PixelBufferRef& frame, int full_range,
                           const std::vector<kx_video_rect>* changed) {
  if (d == nullptr || frame == nullptr) return -1;
  set_states(d, true, false);
  note_video_size(d, frame->width(), frame->height());
  return finish_frame(d, d->video->uploadPicture(frame, full_range != 0, changed));
}

// SDL has no wide-gamut output; such frames are shown as sRGB.
int kx_window_render_nv12_ex(kx_window* d, const std::uint8_t* y, int y_stride, const std::uint8_t* cbcr,
                             int cbcr_stride, int width, int height, int full_range, int /*wide_gamut*/) {
  if (d == nullptr || y == nullptr || cbcr == nullptr || width <= 0 || height <= 0) return -1;
  set_states(d, true, false);
  note_video_size(d, width, height);
  const kx_nv12_planes planes{y, y_stride, cbcr, cbcr_stride, width, height};
  return finish_frame(d, d->video->uploadNv12(planes, full_range != 0));
}

int kx_window_render_current(kx_window* d) { return d->video->hasPicture() ? d->video->draw(d->cursor) : -1; }

void kx_window_repaint(kx_window* d) {
  d->video->invalidate();
  if (d->video_shown && !d->own_desktop_shown) kx_window_render_current(d);
}

void kx_window_set_cursor(kx_window* d, int x, int y, int source_width, int source_height, int visible, int type,
                          int large) {
  d->cursor = kx_cursor_state{
      x, y, source_width < 2 ? 1 : source_width, source_height < 2 ? 1 : source_height, visible, type, large};
  if (d->own_desktop_shown) return;
  const bool paused = SDL_GetTicks() - d->last_frame_ms > kCursorRedrawAfterMs;
  if (paused && d->video_shown && d->video->hasPicture()) d->video->draw(d->cursor);
}

int kx_window_set_cursor_image(kx_window* d, std::uint32_t /*cursor_id*/, const std::uint8_t* png, std::size_t length,
                               float point_width, float point_height, float hotspot_x, float hotspot_y) {
  const auto in_bounds = [](float v) { return v > kMinCursorPoints && v <= kMaxCursorPoints; };
  if (!in_bounds(point_width) || !in_bounds(point_height)) return -1;
  return d->video->setCursorImage(png, length, kx_cursor_image_info{point_width, point_height, hotspot_x, hotspot_y});
}

int kx_window_present_screen(kx_window* d, const kx_window_screen& screen) {
  if (d == nullptr || screen.pixels == nullptr || screen.width <= 0 || screen.height <= 0) return -1;
  const bool splash = screen.kind == kx_window_screen_kind::splash;
  set_states(d, false, splash);
  d->video->invalidate();
  if (upload_screen(d, screen) != 0) return -1;
  SDL_RenderClear(d->renderer);
  SDL_RenderCopy(d->renderer, d->screen_texture, nullptr, nullptr);
  if (splash) {
    int w = 0, h = 0;
    if (kx_window_output_size(d, &w, &h) == 0) kx_spinner_draw(d->renderer, w, h, SDL_GetTicks64());
  }
  SDL_RenderPresent(d->renderer);
  return 0;
}

void kx_window_set_title(kx_window* d, const char* title) {
  if (d != nullptr && title != nullptr) SDL_SetWindowTitle(d->window, title);
}
