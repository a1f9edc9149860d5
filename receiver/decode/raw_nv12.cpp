#include "receiver/decode/raw_nv12.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "receiver/log/log.h"
#include "receiver/wire/big_endian.h"

namespace {

const char* reason_text(int reason) {
  switch (reason) {
    case KX_RAW_NV12_SHORT: return "shorter than its header";
    case KX_RAW_NV12_BAD_FORMAT: return "unknown format byte";
    case KX_RAW_NV12_BAD_SIZE: return "width or height outside 2…8192";
    case KX_RAW_NV12_BAD_STRIDE: return "row stride below the width or above 16384";
    case KX_RAW_NV12_PLANES_SHORT: return "planes longer than the payload";
    default: return "out of memory";
  }
}

struct header {
  std::uint8_t format;
  std::uint32_t width, height, luma_stride, chroma_stride;
};

int check(const std::uint8_t* payload, std::size_t len, header* h) {
  if (len < KX_RAW_NV12_HEADER_BYTES) return KX_RAW_NV12_SHORT;
  *h = {payload[0], kx_big_endian_read32(payload + 1), kx_big_endian_read32(payload + 5),
        kx_big_endian_read32(payload + 9), kx_big_endian_read32(payload + 13)};
  if (h->format != KX_RAW_NV12_FORMAT_VIDEO && h->format != KX_RAW_NV12_FORMAT_FULL_WIDE) return KX_RAW_NV12_BAD_FORMAT;
  if (h->width < 2 || h->height < 2 || h->width > KX_RAW_NV12_MAX_SIDE || h->height > KX_RAW_NV12_MAX_SIDE) {
    return KX_RAW_NV12_BAD_SIZE;
  }
  // An odd side rounds the chroma up: the last column or row has a CbCr pair of its own.
  const std::uint32_t chroma_bytes = (h->width + 1) / 2 * 2;
  const std::uint32_t chroma_rows = (h->height + 1) / 2;
  if (h->luma_stride < h->width || h->chroma_stride < chroma_bytes || h->luma_stride > KX_RAW_NV12_MAX_STRIDE ||
      h->chroma_stride > KX_RAW_NV12_MAX_STRIDE) {
    return KX_RAW_NV12_BAD_STRIDE;
  }
  // At most 8192 × 16384 × 1.5 bytes: no overflow in 64 bits.
  const std::uint64_t planes = std::uint64_t{h->height} * h->luma_stride + std::uint64_t{chroma_rows} * h->chroma_stride;
  if (planes > len - KX_RAW_NV12_HEADER_BYTES) return KX_RAW_NV12_PLANES_SHORT;
  return 0;
}

int refuse(int reason, const std::function<void()>& release, kx_log_once* log) {
  if (kx_log_once_first(log, -reason)) kx_log_error(KX_LOG_DEC, "raw NV12 frame dropped: %s", reason_text(reason));
  if (release) release();
  return reason;
}

}  // namespace

int kx_raw_nv12_wrap(const std::uint8_t* payload, std::size_t len, std::function<void()> release, kx_log_once* log,
                     kx_picture* out) {
  header h{};
  const int reason = check(payload, len, &h);
  if (reason != 0) return refuse(reason, release, log);
  auto* luma = const_cast<std::uint8_t*>(payload + KX_RAW_NV12_HEADER_BYTES);
  // Pictures have even sides: an odd frame is shown without its last column or row, as decoded ones are.
  const int w = static_cast<int>(h.width & ~1u), ht = static_cast<int>(h.height & ~1u);
  const qv::pixel::Plane planes[2] = {{luma, h.luma_stride, w, ht},
                                      {luma + std::size_t{h.height} * h.luma_stride, h.chroma_stride, w / 2, ht / 2}};
  try {
    // Once constructed the buffer owns `release` (a failing shared_ptr deletes it, which runs it); when the
    // allocation itself fails, `release` was never moved and runs below.
    auto* buffer = new qv::pixel::PixelBuffer(qv::pixel::PixelFormat::NV12, w, ht, planes, 2, std::move(release));
    out->buffer = qv::pixel::PixelBufferRef(buffer);
  } catch (const std::bad_alloc&) {
    return refuse(KX_RAW_NV12_NO_MEMORY, release, log);
  }
  out->full_range = h.format == KX_RAW_NV12_FORMAT_FULL_WIDE ? 1 : 0;
  out->wide_gamut = out->full_range;
  return 0;
}
