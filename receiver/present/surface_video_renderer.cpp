// The window-surface presenter, for machines without a hardware renderer: pictures are converted or
// copied straight into the window's surface and only the rectangles that changed are sent to the
// display. The cursor is drawn over the surface with the pixels under it kept aside, so that a cursor
// move costs two small rectangles.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "receiver/decode/nv12_bgra.h"
#include "receiver/decode/parallel_for.h"
#include "receiver/log/log.h"
#include "receiver/present/cursor_texture.h"
#include "receiver/present/cursor_shape.h"
#include "receiver/present/video_renderer.h"

namespace {

using qv::pixel::PixelBufferRef;
using qv::pixel::PixelFormat;

constexpr float kLargeCursorFactor = 1.75f;
// More changed rectangles than this between two draws: one update of their bounding box.
constexpr std::size_t kMaxUpdateRects = 256;
// Scaling a region this large is banded across the pool.
constexpr long long kBandedPixels = 256 * 1024;
constexpr int kBandRows = 64;

bool bgrx_layout(const SDL_Surface* s) {
  return s->format->BytesPerPixel == 4 && s->format->Rmask == 0xff0000 && s->format->Gmask == 0xff00 &&
         s->format->Bmask == 0xff;
}

SDL_Rect clip(const SDL_Rect& r, int w, int h) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, w), y1 = std::min(r.y + r.h, h);
  return x1 > x0 && y1 > y0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{0, 0, 0, 0};
}

SDL_Rect bounding(const std::vector<SDL_Rect>& rects) {
  SDL_Rect box = rects.front();
  for (const SDL_Rect& r : rects) SDL_UnionRect(&box, &r, &box);
  return box;
}

// The picture being shown: a held reference, or our own copy of planes that were only lent.
struct held_picture {
  PixelBufferRef ref;
  std::vector<std::uint8_t> copy;
  bool nv12 = false;
  bool full_range = false;
  kx_nv12_source planes;         // when nv12
  const std::uint8_t* bgra = nullptr;  // when not
  std::size_t bgra_stride = 0;
  int width = 0;
  int height = 0;
};

// Nearest-sample scaling of one destination region from a BGRA picture: each output pixel takes the
// picture pixel under its centre, so a region scaled alone matches the same region of a whole scale.
struct scale_job {
  const std::uint8_t* from;
  std::size_t from_stride;
  int from_w, from_h;
  std::uint8_t* to;
  std::size_t to_stride;
  int to_w, to_h;
  SDL_Rect region;
  std::vector<int>* columns;
};

void scale_rows(const scale_job& j, int first, int end) {
  for (int y = first; y < end; ++y) {
    const int sy = std::min(j.from_h - 1, static_cast<int>((2LL * y + 1) * j.from_h / (2LL * j.to_h)));
    const auto* src = reinterpret_cast<const std::uint32_t*>(j.from + std::size_t(sy) * j.from_stride);
    auto* dst = reinterpret_cast<std::uint32_t*>(j.to + std::size_t(y) * j.to_stride) + j.region.x;
    for (int i = 0; i < j.region.w; ++i) dst[i] = src[(*j.columns)[std::size_t(i)]];
  }
}

void scale_band(void* ctx, int index) {
  const auto* j = static_cast<const scale_job*>(ctx);
  const int first = j->region.y + index * kBandRows;
  scale_rows(*j, first, std::min(first + kBandRows, j->region.y + j->region.h));
}

class SurfaceVideoRenderer final : public KXVideoRenderer {
 public:
  SurfaceVideoRenderer(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {
    pool_ = kx_parallel_for_create(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 7));
  }
  ~SurfaceVideoRenderer() override {
    forgetCursorImage();
    kx_parallel_for_destroy(pool_);
  }

  int uploadNv12(const kx_nv12_planes& p, bool fullRange) override {
    const int chroma_rows = (p.height + 1) / 2;
    const std::size_t luma = std::size_t(p.y_stride) * p.height;
    const std::size_t chroma = std::size_t(p.cbcr_stride) * chroma_rows;
    held_picture next;
    next.copy = std::move(picture_.copy);
    next.copy.resize(luma + chroma);
    std::memcpy(next.copy.data(), p.y, luma);
    std::memcpy(next.copy.data() + luma, p.cbcr, chroma);
    next.nv12 = true;
    next.full_range = fullRange;
    next.planes = {next.copy.data(), std::size_t(p.y_stride), next.copy.data() + luma, std::size_t(p.cbcr_stride),
                   p.width, p.height};
    next.width = p.width;
    next.height = p.height;
    take(std::move(next), nullptr);
    return 0;
  }

  int uploadPicture(const PixelBufferRef& picture, bool fullRange, const std::vector<kx_video_rect>* changed) override {
    held_picture next;
    const qv::pixel::Plane& p = picture->plane(0);
    next.ref = picture;
    next.nv12 = picture->format() == PixelFormat::NV12;
    next.full_range = fullRange;
    next.width = picture->width();
    next.height = picture->height();
    if (next.nv12) {
      const qv::pixel::Plane& c = picture->plane(1);
      next.planes = {p.data, p.stride, c.data, c.stride, next.width, next.height};
    } else {
      next.bgra = p.data;
      next.bgra_stride = p.stride;
    }
    take(std::move(next), changed);
    return 0;
  }

  bool hasPicture() const override { return picture_.width > 0; }

  int draw(const kx_cursor_state& cursor) override {
    if (!hasPicture()) return -1;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      kx_log_error(KX_LOG_DISP, "GetWindowSurface: %s", SDL_GetError());
      return -1;
    }
    if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_) {
      surface_ = surface;
      surface_w_ = surface->w;
      surface_h_ = surface->h;
      invalidate();
    }
    updates_.clear();
    restoreUnderCursor();
    drawPicture();
    drawCursor(cursor);
    return present();
  }

  void invalidate() override {
    shown_ = false;
    cursor_drawn_ = false;
  }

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
  // Only a BGRA picture of the same size as the one on the output can be drawn in parts.
  void take(held_picture next, const std::vector<kx_video_rect>* changed) {
    const bool partial = changed != nullptr && !next.nv12 && !picture_.nv12 && next.width == picture_.width &&
                         next.height == picture_.height && !whole_;
    if (partial) {
      for (const kx_video_rect& r : *changed) pending_.push_back({r.x, r.y, r.w, r.h});
    } else {
      pending_.clear();
      whole_ = true;
    }
    picture_ = std::move(next);
  }

  bool scaled() const { return surface_w_ != picture_.width || surface_h_ != picture_.height; }

  // The output rectangle a picture rectangle covers once stretched over the output.
  SDL_Rect toOutput(const SDL_Rect& r) const {
    const long long pw = picture_.width, ph = picture_.height;
    const int x0 = static_cast<int>(r.x * surface_w_ / pw);
    const int y0 = static_cast<int>(r.y * surface_h_ / ph);
    const int x1 = static_cast<int>(((r.x + r.w) * static_cast<long long>(surface_w_) + pw - 1) / pw);
    const int y1 = static_cast<int>(((r.y + r.h) * static_cast<long long>(surface_h_) + ph - 1) / ph);
    return clip({x0, y0, x1 - x0, y1 - y0}, surface_w_, surface_h_);
  }

  std::uint8_t* pixelAt(int x, int y) const {
    return static_cast<std::uint8_t*>(surface_->pixels) + std::size_t(y) * surface_->pitch + std::size_t(x) * 4;
  }

  void drawPicture() {
    if (!shown_ || whole_) {
      drawWhole();
    } else {
      for (const SDL_Rect& r : pending_) {
        const SDL_Rect out = scaled() ? toOutput(r) : clip(r, surface_w_, surface_h_);
        if (out.w > 0) drawRegion(out, picture_.bgra, picture_.bgra_stride);
        if (out.w > 0) updates_.push_back(out);
      }
    }
    pending_.clear();
    whole_ = false;
    shown_ = true;
  }

  void drawWhole() {
    const SDL_Rect all{0, 0, surface_w_, surface_h_};
    updates_.assign(1, all);
    if (!picture_.nv12) {
      drawRegion(all, picture_.bgra, picture_.bgra_stride);
    } else if (!scaled()) {
      kx_nv12_bgra_convert(picture_.planes, picture_.full_range, pixelAt(0, 0), std::size_t(surface_->pitch), pool_);
    } else {
      const std::size_t stride = std::size_t(picture_.width) * 4;
      converted_.resize(stride * picture_.height);
      kx_nv12_bgra_convert(picture_.planes, picture_.full_range, converted_.data(), stride, pool_);
      drawRegion(all, converted_.data(), stride);
    }
  }

  // An output region from a BGRA picture: copied rows at one to one, else scaled.
  void drawRegion(const SDL_Rect& out, const std::uint8_t* from, std::size_t stride) {
    if (!scaled()) {
      for (int y = out.y; y < out.y + out.h; ++y)
        std::memcpy(pixelAt(out.x, y), from + std::size_t(y) * stride + std::size_t(out.x) * 4, std::size_t(out.w) * 4);
      return;
    }
    columns_.resize(std::size_t(out.w));
    for (int i = 0; i < out.w; ++i) {
      const long long x = out.x + i;
      columns_[std::size_t(i)] =
          std::min(picture_.width - 1, static_cast<int>((2 * x + 1) * picture_.width / (2LL * surface_w_)));
    }
    scale_job job{from, stride, picture_.width, picture_.height, pixelAt(0, 0), std::size_t(surface_->pitch),
                  surface_w_, surface_h_, out, &columns_};
    if (static_cast<long long>(out.w) * out.h < kBandedPixels || pool_ == nullptr) {
      scale_rows(job, out.y, out.y + out.h);
    } else {
      kx_parallel_for_run(pool_, (out.h + kBandRows - 1) / kBandRows, scale_band, &job);
    }
  }

  void restoreUnderCursor() {
    if (!cursor_drawn_) return;
    cursor_drawn_ = false;
    const std::size_t row = std::size_t(cursor_box_.w) * 4;
    for (int y = 0; y < cursor_box_.h; ++y)
      std::memcpy(pixelAt(cursor_box_.x, cursor_box_.y + y), under_.data() + y * row, row);
    updates_.push_back(cursor_box_);
  }

  void saveUnderCursor(const SDL_Rect& box) {
    const std::size_t row = std::size_t(box.w) * 4;
    under_.resize(row * box.h);
    for (int y = 0; y < box.h; ++y) std::memcpy(under_.data() + y * row, pixelAt(box.x, box.y + y), row);
    cursor_box_ = box;
    cursor_drawn_ = true;
  }

  void drawCursor(const kx_cursor_state& c) {
    if (c.visible == 0 || c.source_width <= 0 || c.source_height <= 0) return;
    const int x = static_cast<int>(static_cast<long long>(c.x) * surface_w_ / c.source_width);
    const int y = static_cast<int>(static_cast<long long>(c.y) * surface_h_ / c.source_height);
    SDL_FRect image{};
    SDL_Rect box{};
    if (cursorImage_ != nullptr) {
      image = imageBox(x, y, c.large != 0);
      box = {static_cast<int>(image.x) - 1, static_cast<int>(image.y) - 1, static_cast<int>(image.w) + 3,
             static_cast<int>(image.h) + 3};
    } else {
      // The built-in shapes and their shadow stay within one size of the hot spot on the left and top
      // and two on the right and bottom.
      const int size = kx_cursor_shape_size(surface_w_, c.large);
      box = {x - size, y - size, 3 * size, 3 * size};
    }
    box = clip(box, surface_w_, surface_h_);
    if (box.w == 0) return;
    saveUnderCursor(box);
    if (cursorImage_ != nullptr) {
      SDL_RenderCopyF(renderer_, cursorImage_, nullptr, &image);
    } else {
      kx_cursor_shape_draw(renderer_, x, y, surface_w_, c.type, c.large);
    }
    SDL_RenderFlush(renderer_);
    updates_.push_back(box);
  }

  // The image's points become output pixels at the window's density.
  SDL_FRect imageBox(int x, int y, bool large) const {
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    const float density = windowW > 0 ? static_cast<float>(surface_w_) / windowW : 1.0f;
    const float k = (large ? kLargeCursorFactor : 1.0f) * density;
    return {x - cursorInfo_.hotspot_x * k, y - cursorInfo_.hotspot_y * k, cursorInfo_.point_width * k,
            cursorInfo_.point_height * k};
  }

  int present() {
    if (updates_.empty()) return 0;
    if (updates_.size() > kMaxUpdateRects) updates_.assign(1, bounding(updates_));
    if (SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size())) != 0) {
      kx_log_error(KX_LOG_DISP, "UpdateWindowSurfaceRects: %s", SDL_GetError());
      return -1;
    }
    return 0;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  kx_parallel_for* pool_ = nullptr;  // null: conversion and scaling run on the caller alone
  held_picture picture_;
  std::vector<SDL_Rect> pending_;  // picture rectangles changed since the last draw
  bool whole_ = false;             // all of the picture changed since the last draw
  bool shown_ = false;             // the surface holds the picture as of the last draw
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0;
  int surface_h_ = 0;
  std::vector<SDL_Rect> updates_;
  std::vector<std::uint8_t> converted_;  // an NV12 picture as BGRA, for scaling
  std::vector<int> columns_;
  bool cursor_drawn_ = false;
  SDL_Rect cursor_box_{};
  std::vector<std::uint8_t> under_;
  SDL_Texture* cursorImage_ = nullptr;
  kx_cursor_image_info cursorInfo_;
};

}  // namespace

std::unique_ptr<KXVideoRenderer> kx_surface_video_renderer_create(SDL_Window* window, SDL_Renderer* renderer) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || !bgrx_layout(surface)) {
    kx_log_notice(KX_LOG_DISP, "window surface unusable (%s)", surface == nullptr ? SDL_GetError() : "pixel layout");
    return nullptr;
  }
  return std::make_unique<SurfaceVideoRenderer>(window, renderer);
}
