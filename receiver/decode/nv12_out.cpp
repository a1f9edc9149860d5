#include "receiver/decode/nv12_out.h"

#include "platform/pixelbuffer/pixel_buffer_pool.h"

#include <libyuv.h>

#include <memory>
#include <new>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelBufferPool;
using qv::pixel::PixelBufferRef;
using qv::pixel::PixelFormat;

// Frames the presenter may hold while the next one is converted.
constexpr int kPoolCapacity = 4;

bool is_full_range(const AVFrame* frame) {
  return frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

struct kx_nv12_out {
  std::shared_ptr<PixelBufferPool> pool;
  SwsContext* sws = nullptr;
};

namespace {

// Sets `*owned` as soon as the buffer frees the frame, which it then does even when a later step throws.
PixelBufferRef wrap(AVFrame* frame, int width, int height, bool* owned) {
  const qv::pixel::Plane planes[2] = {
      {frame->data[0], static_cast<std::size_t>(frame->linesize[0]), width, height},
      {frame->data[1], static_cast<std::size_t>(frame->linesize[1]), width / 2, height / 2}};
  auto* buffer = new PixelBuffer(PixelFormat::NV12, width, height, planes, 2, [frame]() mutable { av_frame_free(&frame); });
  *owned = true;
  return PixelBufferRef(buffer);
}

PixelBufferRef pooled(kx_nv12_out* out, int width, int height) {
  if (!out->pool || out->pool->width() != width || out->pool->height() != height) {
    out->pool = PixelBufferPool::create(PixelFormat::NV12, width, height, kPoolCapacity);
  }
  PixelBufferRef buffer = out->pool->acquire();
  return buffer ? buffer : std::make_shared<PixelBuffer>(PixelFormat::NV12, width, height);
}

int convert_i420(const AVFrame* frame, PixelBuffer* to) {
  const qv::pixel::Plane& y = to->plane(0);
  const qv::pixel::Plane& uv = to->plane(1);
  return libyuv::I420ToNV12(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                            frame->linesize[2], y.data, static_cast<int>(y.stride), uv.data, static_cast<int>(uv.stride),
                            to->width(), to->height()) == 0
             ? 0
             : -1;
}

int convert_any(kx_nv12_out* out, const AVFrame* frame, PixelBuffer* to) {
  out->sws = sws_getCachedContext(out->sws, to->width(), to->height(), static_cast<AVPixelFormat>(frame->format),
                                  to->width(), to->height(), AV_PIX_FMT_NV12, SWS_FAST_BILINEAR, nullptr, nullptr,
                                  nullptr);
  if (out->sws == nullptr) return -1;
  std::uint8_t* dst[4] = {to->plane(0).data, to->plane(1).data, nullptr, nullptr};
  const int dst_stride[4] = {static_cast<int>(to->plane(0).stride), static_cast<int>(to->plane(1).stride), 0, 0};
  return sws_scale(out->sws, frame->data, frame->linesize, 0, to->height(), dst, dst_stride) == to->height() ? 0 : -1;
}

int convert(kx_nv12_out* out, AVFrame* frame, int width, int height, PixelBufferRef* result, bool* owned) {
  if (frame->format == AV_PIX_FMT_NV12) {
    *result = wrap(frame, width, height, owned);
    return 0;
  }
  PixelBufferRef buffer = pooled(out, width, height);
  const bool planar = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
  if ((planar ? convert_i420(frame, buffer.get()) : convert_any(out, frame, buffer.get())) != 0) return -1;
  *result = std::move(buffer);
  return 0;
}

}  // namespace

kx_nv12_out* kx_nv12_out_create() { return new (std::nothrow) kx_nv12_out(); }

void kx_nv12_out_destroy(kx_nv12_out* out) {
  if (out == nullptr) return;
  sws_freeContext(out->sws);
  delete out;
}

void kx_nv12_out_release(kx_nv12_out* out) {
  out->pool.reset();
  sws_freeContext(out->sws);
  out->sws = nullptr;
}

int kx_nv12_out_take(kx_nv12_out* out, AVFrame* frame, kx_picture* picture) {
  // NV12 needs even sides; an odd coded size loses its last column or row.
  const int width = frame->width & ~1;
  const int height = frame->height & ~1;
  const int full_range = is_full_range(frame) ? 1 : 0;
  int result = -1;
  bool owned = false;
  PixelBufferRef buffer;
  if (width >= 2 && height >= 2) {
    try {
      result = convert(out, frame, width, height, &buffer, &owned);
    } catch (const std::bad_alloc&) {
      result = -1;
    }
  }
  if (!owned) av_frame_free(&frame);
  if (result != 0) return -1;
  picture->buffer = std::move(buffer);
  picture->full_range = full_range;
  picture->wide_gamut = 0;
  return 0;
}
