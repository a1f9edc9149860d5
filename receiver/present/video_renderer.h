#pragma once
// The presenter interface the display record draws video through: it holds the latest picture and the
// sender's cursor image, and draws both over the whole output on each call to draw().

#include <cstdint>
#include <memory>

struct SDL_Renderer;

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
  // Takes a frame as the picture (BT.709, video or full range). 0, or -1 with the frame dropped and logged.
  virtual int uploadNv12(const kx_nv12_planes& planes, bool fullRange) = 0;
  virtual int uploadBgra(const std::uint8_t* pixels, int stride, int width, int height) = 0;
  virtual bool hasPicture() const = 0;
  // Picture stretched over the output, the cursor on top, then present. 0 or -1.
  virtual int draw(const kx_cursor_state& cursor) = 0;
  // A PNG that replaces the built-in shapes for every later cursor state. 0 or a negative reason.
  virtual int setCursorImage(const std::uint8_t* png, std::size_t length, const kx_cursor_image_info& info) = 0;
  virtual void forgetCursorImage() = 0;
};

// The presenter on an SDL renderer (the renderer stays owned by the caller and must outlive it).
std::unique_ptr<KXVideoRenderer> kx_sdl_video_renderer_create(SDL_Renderer* renderer);
