#include "receiver/decode/nv12_bgra.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "receiver/decode/parallel_for.h"

namespace {

constexpr int kShift = 16;
constexpr std::int32_t kHalf = 1 << (kShift - 1);
// Below this many pixels waking the helpers costs more than it saves.
constexpr long long kBandedPixels = 1024 * 512;
constexpr int kBandRows = 64;

// BT.709: Kr 0.2126, Kb 0.0722.
constexpr double kRCr = 2 * (1 - 0.2126);
constexpr double kBCb = 2 * (1 - 0.0722);
constexpr double kGCb = 2 * 0.0722 * (1 - 0.0722) / 0.7152;
constexpr double kGCr = 2 * 0.2126 * (1 - 0.2126) / 0.7152;

struct coefficients {
  std::int32_t y_gain, y_offset, r_cr, g_cb, g_cr, b_cb;
};

std::int32_t fixed(double v) { return static_cast<std::int32_t>(std::lround(v * (1 << kShift))); }

coefficients make(bool full_range) {
  const double y_gain = full_range ? 1.0 : 255.0 / 219.0;
  const double c_gain = full_range ? 1.0 : 255.0 / 224.0;
  return {fixed(y_gain),        full_range ? 0 : 16,  fixed(kRCr * c_gain),
          fixed(kGCb * c_gain), fixed(kGCr * c_gain), fixed(kBCb * c_gain)};
}

const coefficients& coefficients_of(bool full_range) {
  static const coefficients video = make(false);
  static const coefficients full = make(true);
  return full_range ? full : video;
}

inline std::uint32_t channel(std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v >> kShift, 0, 255)); }

inline std::uint32_t pixel(std::int32_t luma, std::int32_t r, std::int32_t g, std::int32_t b) {
  return channel(luma + b) | channel(luma + g) << 8 | channel(luma + r) << 16 | 0xff000000u;
}

struct row_pair {
  const std::uint8_t* __restrict y0;
  const std::uint8_t* __restrict y1;
  const std::uint8_t* __restrict cbcr;
  std::uint32_t* __restrict out0;
  std::uint32_t* __restrict out1;
};

// The first `pairs` pixel pairs of two rows that share one chroma row: a loop the compiler vectorises,
// built for AVX-512 and AVX2 as well and picked at load time.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void convert_pairs(
    const row_pair& rows, const coefficients& k, int pairs) {
  const std::uint8_t* __restrict y0 = rows.y0;
  const std::uint8_t* __restrict y1 = rows.y1;
  const std::uint8_t* __restrict c = rows.cbcr;
  std::uint32_t* __restrict out0 = rows.out0;
  std::uint32_t* __restrict out1 = rows.out1;
  const std::int32_t gain = k.y_gain, offset = k.y_offset, r_cr = k.r_cr, g_cb = k.g_cb, g_cr = k.g_cr, b_cb = k.b_cb;
  for (int i = 0; i < pairs; ++i) {
    const std::int32_t cb = c[2 * i] - 128, cr = c[2 * i + 1] - 128;
    const std::int32_t r = cr * r_cr + kHalf, g = kHalf - cb * g_cb - cr * g_cr, b = cb * b_cb + kHalf;
    out0[2 * i] = pixel((y0[2 * i] - offset) * gain, r, g, b);
    out0[2 * i + 1] = pixel((y0[2 * i + 1] - offset) * gain, r, g, b);
    out1[2 * i] = pixel((y1[2 * i] - offset) * gain, r, g, b);
    out1[2 * i + 1] = pixel((y1[2 * i + 1] - offset) * gain, r, g, b);
  }
}

// An odd width leaves one pixel with half a chroma pair.
void convert_last(const row_pair& rows, const coefficients& k, int x) {
  const std::int32_t cb = rows.cbcr[x] - 128, cr = rows.cbcr[x + 1] - 128;
  const std::int32_t r = cr * k.r_cr + kHalf, g = kHalf - cb * k.g_cb - cr * k.g_cr, b = cb * k.b_cb + kHalf;
  rows.out0[x] = pixel((rows.y0[x] - k.y_offset) * k.y_gain, r, g, b);
  rows.out1[x] = pixel((rows.y1[x] - k.y_offset) * k.y_gain, r, g, b);
}

struct band_job {
  const kx_nv12_source* src;
  bool full_range;
  std::uint8_t* dst;
  std::size_t dst_stride;
};

void run_band(void* ctx, int index) {
  const auto* job = static_cast<const band_job*>(ctx);
  const int first = index * kBandRows;
  const int end = std::min(first + kBandRows, job->src->height);
  kx_nv12_bgra_rows(*job->src, job->full_range, job->dst + std::size_t(first) * job->dst_stride, job->dst_stride,
                    first, end);
}

}  // namespace

void kx_nv12_bgra_rows(const kx_nv12_source& src, bool full_range, std::uint8_t* dst, std::size_t dst_stride,
                       int first_row, int end_row) {
  const coefficients& k = coefficients_of(full_range);
  thread_local std::vector<std::uint32_t> spare;  // the partner of a last row that has none
  for (int row = first_row; row < end_row; row += 2) {
    const bool alone = row + 1 == end_row;
    if (alone) spare.resize(std::size_t(src.width));
    const row_pair rows{src.y + std::size_t(row) * src.y_stride, src.y + std::size_t(alone ? row : row + 1) * src.y_stride,
                        src.cbcr + std::size_t(row / 2) * src.cbcr_stride,
                        reinterpret_cast<std::uint32_t*>(dst + std::size_t(row - first_row) * dst_stride),
                        alone ? spare.data()
                              : reinterpret_cast<std::uint32_t*>(dst + std::size_t(row + 1 - first_row) * dst_stride)};
    convert_pairs(rows, k, src.width / 2);
    if (src.width % 2 != 0) convert_last(rows, k, src.width - 1);
  }
}

void kx_nv12_bgra_convert(const kx_nv12_source& src, bool full_range, std::uint8_t* dst, std::size_t dst_stride,
                          kx_parallel_for* pool) {
  if (pool == nullptr || static_cast<long long>(src.width) * src.height < kBandedPixels) {
    kx_nv12_bgra_rows(src, full_range, dst, dst_stride, 0, src.height);
    return;
  }
  band_job job{&src, full_range, dst, dst_stride};
  kx_parallel_for_run(pool, (src.height + kBandRows - 1) / kBandRows, run_band, &job);
}
