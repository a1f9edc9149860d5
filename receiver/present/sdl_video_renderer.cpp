// The SDL renderer's presenter. NV12 goes to an NV12 texture that the renderer converts with BT.709; where
// SDL cannot convert (full range, odd sides) or is slower than the CPU (the software renderer), the exact
// conversion writes into an ARGB texture instead. BGRA frames go to the ARGB texture as they are, only
// their changed rectangles when the texture holds the picture before them.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "receiver/decode/nv12_bgra.h"
#include "receiver/decode/parallel_for.h"
#include "receiver/log/log.h"
#include "receiver/present/cursor_texture.h"
#include "receiver/present/cursor_shape.h"
#include "receiver/present/video_renderer.h"

namespace {

constexpr float kLargeCursorFactor = 1.75f;

struct streaming_texture {
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;

  void release() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    *this = {};
  }
};

class SdlVideoRenderer final : public KXVideoRenderer {
 public:
  explicit SdlVideoRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
    pool_ = kx_parallel_for_create(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 7));
  }
  ~SdlVideoRenderer() override {
    kx_parallel_for_destroy(pool_);
    nv12_.release();
    argb_.release();
    forgetCursorImage();
  }

  int uploadNv12(const kx_nv12_planes& planes, bool fullRange) override {
    const bool odd = planes.width % 2 != 0 || planes.height % 2 != 0;
    if (software_ || fullRange || odd) return convertIntoArgb(planes, fullRange);
    if (ensure(&nv12_, SDL_PIXELFORMAT_NV12, planes.width, planes.height, "NV12") != 0) return -1;
    if (SDL_UpdateNVTexture(nv12_.texture, nullptr, planes.y, planes.y_stride, planes.cbcr, planes.cbcr_stride) != 0) {
      kx_log_error(KX_LOG_DISP, "UpdateNVTexture: %s", SDL_GetError());
      return -1;
    }
    current_ = nv12_.texture;
    return 0;
  }

  int uploadPicture(const qv::pixel::PixelBufferRef& picture, bool fullRange,
                    const std::vector<kx_video_rect>* changed) override {
    const qv::pixel::Plane& p = picture->plane(0);
    if (picture->format() == qv::pixel::PixelFormat::NV12) {
      const qv::pixel::Plane& c = picture->plane(1);
      return uploadNv12({p.data, static_cast<int>(p.stride), c.data, static_cast<int>(c.stride), picture->width(),
                         picture->height()},
                        fullRange);
    }
    const bool partial = changed != nullptr && !missed_ && current_ == argb_.texture &&
                         argb_.width == picture->width() && argb_.height == picture->height();
    missed_ = false;
    if (ensure(&argb_, SDL_PIXELFORMAT_ARGB8888, picture->width(), picture->height(), "ARGB") != 0) return -1;
    if (!partial) return updateArgb(nullptr, p.data, p.stride);
    for (const kx_video_rect& r : *changed) {
      const SDL_Rect box{r.x, r.y, r.w, r.h};
      if (updateArgb(&box, p.data + std::size_t(r.y) * p.stride + std::size_t(r.x) * 4, p.stride) != 0) return -1;
    }
    return 0;
  }

  bool hasPicture() const override { return current_ != nullptr; }

  int draw(const kx_cursor_state& cursor) override {
    if (current_ == nullptr) return -1;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (SDL_RenderCopy(renderer_, current_, nullptr, nullptr) != 0) {
      kx_log_error(KX_LOG_DISP, "RenderCopy: %s", SDL_GetError());
      return -1;
    }
    drawCursor(cursor);
    SDL_RenderPresent(renderer_);
    return 0;
  }

  // Each draw repaints the whole output from the texture; pictures may have passed the texture by meanwhile
  // (kept for the own desktop), so the next one is uploaded whole.
  void invalidate() override { missed_ = true; }

  int setCursorImage(const std::uint8_t* png, std::size_t length, const kx_cursor_image_info& info) override {
    SDL_Texture* texture = nullptr;
    const int made = kx_cursor_texture_create(renderer_, png, length, &texture);
    if (made != 0) return made;
    forgetCursorImage();
    cursorImage_ = texture;
    cursorInfo_ = info;
    return 0;
  }

  void forgetCursorImage() override {
    if (cursorImage_ != nullptr) SDL_DestroyTexture(cursorImage_);
    cursorImage_ = nullptr;
  }

 private:
  int ensure(streaming_texture* t, Uint32 format, int width, int height, const char* label) {
    if (t->texture != nullptr && t->width == width && t->height == height) return 0;
    if (current_ == t->texture) current_ = nullptr;
    t->release();
    t->texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (t->texture == nullptr) {
      kx_log_error(KX_LOG_DISP, "CreateTexture(%s): %s", label, SDL_GetError());
      return -1;
    }
    SDL_SetTextureBlendMode(t->texture, SDL_BLENDMODE_NONE);
    t->width = width;
    t->height = height;
    kx_log_info(KX_LOG_DISP, "texture %dx%d %s", width, height, label);
    return 0;
  }

  int updateArgb(const SDL_Rect* box, const std::uint8_t* pixels, std::size_t stride) {
    if (SDL_UpdateTexture(argb_.texture, box, pixels, static_cast<int>(stride)) != 0) {
      kx_log_error(KX_LOG_DISP, "UpdateTexture: %s", SDL_GetError());
      return -1;
    }
    current_ = argb_.texture;
    return 0;
  }

  int convertIntoArgb(const kx_nv12_planes& p, bool fullRange) {
    if (ensure(&argb_, SDL_PIXELFORMAT_ARGB8888, p.width, p.height, "ARGB from NV12") != 0) return -1;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(argb_.texture, nullptr, &pixels, &pitch) != 0) {
      kx_log_error(KX_LOG_DISP, "LockTexture: %s", SDL_GetError());
      return -1;
    }
    const kx_nv12_source source{p.y, std::size_t(p.y_stride), p.cbcr, std::size_t(p.cbcr_stride), p.width, p.height};
    kx_nv12_bgra_convert(source, fullRange, static_cast<std::uint8_t*>(pixels), std::size_t(pitch), pool_);
    SDL_UnlockTexture(argb_.texture);
    current_ = argb_.texture;
    return 0;
  }

  void drawCursor(const kx_cursor_state& c) {
    int outW = 0;
    int outH = 0;
    if (c.visible == 0 || c.source_width <= 0 || c.source_height <= 0) return;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return;
    const int x = static_cast<int>(static_cast<long long>(c.x) * outW / c.source_width);
    const int y = static_cast<int>(static_cast<long long>(c.y) * outH / c.source_height);
    if (cursorImage_ == nullptr) {
      kx_cursor_shape_draw(renderer_, x, y, outW, c.type, c.large);
      return;
    }
    drawCursorImage(x, y, outW, c.large != 0);
  }

  // The image's points become output pixels at the window's density.
  void drawCursorImage(int x, int y, int outW, bool large) {
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(SDL_RenderGetWindow(renderer_), &windowW, &windowH);
    const float density = windowW > 0 ? static_cast<float>(outW) / windowW : 1.0f;
    const float k = (large ? kLargeCursorFactor : 1.0f) * density;
    const SDL_FRect box{x - cursorInfo_.hotspot_x * k, y - cursorInfo_.hotspot_y * k, cursorInfo_.point_width * k,
                        cursorInfo_.point_height * k};
    SDL_RenderCopyF(renderer_, cursorImage_, nullptr, &box);
  }

  SDL_Renderer* renderer_;
  bool software_ = false;
  kx_parallel_for* pool_ = nullptr;  // null: the conversion runs on the caller alone
  streaming_texture nv12_;
  streaming_texture argb_;
  SDL_Texture* current_ = nullptr;
  bool missed_ = false;  // the texture may lack pictures: the next one goes up whole
  SDL_Texture* cursorImage_ = nullptr;
  kx_cursor_image_info cursorInfo_;
};

}  // namespace

std::unique_ptr<KXVideoRenderer> kx_sdl_video_renderer_create(SDL_Renderer* renderer) {
  return std::make_unique<SdlVideoRenderer>(renderer);
}
