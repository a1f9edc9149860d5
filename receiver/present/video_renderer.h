#pragma once
// The presenter interface the display record draws video through: it holds the latest picture and the
// sender's cursor image, and on each call to draw() brings the output up to date with both: the picture
// stretched over the whole output, the cursor on top.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"

struct SDL_Renderer;
struct SDL_Window;

// The sender's cursor state as last received; sizes below 2 are stored as 1.
struct kx_cursor_state {
  int x = 0;
  int y = 0;
  int source_width = 1;
  int source_height = 1;
  int visible = 0;
  int type = 0;
  int large = 0;
};

// A rectangle of the picture, in picture pixels.
struct kx_video_rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct kx_nv12_planes {
  const std::uint8_t* y = nullptr;
  int y_stride = 0;
  const std::uint8_t* cbcr = nullptr;
  int cbcr_stride = 0;
  int width = 0;
  int height = 0;
};

// A custom cursor image in output-independent terms: pixels plus its size and hot spot in points.
struct kx_cursor_image_info {
  float point_width = 0;
  float point_height = 0;
  float hotspot_x = 0;
  float hotspot_y = 0;
};

class KXVideoRenderer {
 public:
  virtual ~KXVideoRenderer() = default;
  // Takes a copy of the planes as the picture (BT.709, video or full range; odd sides round the chroma
  // up). 0, or -1 with the frame dropped and logged.
  virtual int uploadNv12(const kx_nv12_planes& planes, bool fullRange) = 0;
  // Takes the picture (BGRA, or NV12 as above) and may keep the reference until the next one. `changed`
  // lists the rectangles that differ from the previous picture; null means all of it.
  virtual int uploadPicture(const qv::pixel::PixelBufferRef& picture, bool fullRange,
                            const std::vector<kx_video_rect>* changed) = 0;
  virtual bool hasPicture() const = 0;
  // Brings the output up to date with the picture and the cursor, and presents. 0 or -1.
  virtual int draw(const kx_cursor_state& cursor) = 0;
  // The output lost what draw() put there (another bitmap was shown, the window was exposed or resized):
  // the next draw repaints all of it.
  virtual void invalidate() = 0;
  // A PNG that replaces the built-in shapes for every later cursor state. 0 or a negative reason.
  virtual int setCursorImage(const std::uint8_t* png, std::size_t length, const kx_cursor_image_info& info) = 0;
  virtual void forgetCursorImage() = 0;
};

// The presenter on an SDL renderer (the renderer stays owned by the caller and must outlive it).
std::unique_ptr<KXVideoRenderer> kx_sdl_video_renderer_create(SDL_Renderer* renderer);
// The presenter that writes into the window's surface and updates only the rectangles that changed;
// `renderer` is a software renderer on that same surface, used for the cursor shapes. Null when the
// surface has a pixel layout other than 32-bit BGRX.
std::unique_ptr<KXVideoRenderer> kx_surface_video_renderer_create(SDL_Window* window, SDL_Renderer* renderer);
