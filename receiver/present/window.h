#pragma once
// The receiver's window and presentation: one SDL window and renderer, the window mode that follows the
// presentation state, the video presenter with the sender's cursor, and the status or splash bitmap the
// screens module draws. Main thread only.

#include <cstddef>
#include <cstdint>

#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"
#include "receiver/present/video_renderer.h"

struct SDL_Renderer;
struct SDL_Window;
struct kx_window;

inline constexpr std::size_t KX_WINDOW_NAME_SIZE = 128;

struct kx_window_info {
  std::uint32_t display_mode_width, display_mode_height;
  std::uint32_t panel_width, panel_height;
  std::uint32_t window_width, window_height;
  std::uint32_t drawable_width, drawable_height;
  char display_name[KX_WINDOW_NAME_SIZE];
};

enum class kx_window_screen_kind { status, splash };

// A full-output bitmap, 8-bit BGRA premultiplied (Cairo's ARGB32), and the revision of its content:
// the texture is replaced only when the revision, the size or the kind changes.
struct kx_window_screen {
  kx_window_screen_kind kind = kx_window_screen_kind::status;
  const std::uint8_t* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  std::uint64_t revision = 0;
};

// Starts SDL video, opens the window and its renderer and shows it. Null, with the reason printed.
kx_window* kx_window_create(int fullscreen_allowed);
// Null is ignored.
void kx_window_destroy(kx_window* d);

SDL_Window* kx_window_sdl(const kx_window* d);
SDL_Renderer* kx_window_renderer(const kx_window* d);
// The descriptor that turns readable when the window system has events for the window; -1 when the
// window has none to offer (not X11).
int kx_window_event_fd(const kx_window* d);
// The window in points and the renderer's output in pixels. 0, or -1 when a size is unknown.
int kx_window_size(const kx_window* d, int* width, int* height);
int kx_window_output_size(const kx_window* d, int* width, int* height);
int kx_window_get_info(const kx_window* d, kx_window_info* info);

// Disconnected forgets the custom cursor image and leaves the video state.
void kx_window_set_connection_state(kx_window* d, int connected);
void kx_window_set_input_capture_active(kx_window* d, int active);
void kx_window_set_input_intercept_active(kx_window* d, int active);
void kx_window_set_own_desktop(kx_window* d, int shown);
int kx_window_video_shown(const kx_window* d);
int kx_window_connecting_shown(const kx_window* d);

// Enter the video state and draw a decoded frame (NV12 or BGRA) or raw NV12 planes at once. `changed`
// lists the frame's rectangles that differ from the frame before it (null: all). 0 or -1.
int kx_window_render_frame(kx_window* d, const qv::pixel::PixelBufferRef& frame, int full_range,
                           const std::vector<kx_video_rect>* changed = nullptr);
int kx_window_render_nv12_ex(kx_window* d, const std::uint8_t* y, int y_stride, const std::uint8_t* cbcr,
                             int cbcr_stride, int width, int height, int full_range, int wide_gamut);
// Draws the last picture and the cursor again and presents. 0, or -1 without a picture.
int kx_window_render_current(kx_window* d);
// The window lost its content (exposed or resized): the picture, when shown, is drawn again in full.
void kx_window_repaint(kx_window* d);

// The sender's cursor state; redraws the picture when no frame came for more than 40 ms.
void kx_window_set_cursor(kx_window* d, int x, int y, int source_width, int source_height, int visible, int type,
                          int large);
// The sender's cursor image (PNG of 1 to 262144 bytes, point sizes above 0.5 and at most 256).
// 0, -1 for sizes outside those bounds, or the PNG decoder's negative reason.
int kx_window_set_cursor_image(kx_window* d, std::uint32_t cursor_id, const std::uint8_t* png, std::size_t length,
                               float point_width, float point_height, float hotspot_x, float hotspot_y);

// Leaves the video state, shows the bitmap (status: both states clear; splash: connecting, with the
// spinner drawn over it) and presents. 0 or -1.
int kx_window_present_screen(kx_window* d, const kx_window_screen& screen);
// Sets the window's title (UTF-8) whatever it shows: a screen or the picture.
void kx_window_set_title(kx_window* d, const char* title);
