#include "platform/codec/nv12_conversion.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/codec/row_band_pool.h"

namespace qv::codec {
namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelFormat;

// More bands than this gains nothing: the conversion is bound by memory bandwidth.
constexpr int kMaxBands = 8;

RowBandPool& sharedPool() {
  static RowBandPool pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxBands) - 1);
  return pool;
}

// BT.709 at video range with 16 fractional bits: Y = 16 + 219 Y', Cb and Cr = 128 + 224 (B' or R' - Y') / scale,
// where the primed values are 0…1. A coefficient is off by at most 2^-17, so even a sum of four pixels lands
// within 0.03 of the exact value before rounding. Every sum fits 32 bits and the loops vectorise.
constexpr int kFractionBits = 16;
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr std::int32_t fixed(double value) {
  return static_cast<std::int32_t>(value * (1 << kFractionBits) + (value < 0 ? -0.5 : 0.5));
}
constexpr double kLumaScale = 219.0 / 255;
constexpr std::int32_t kYR = fixed(kLumaScale * kKr), kYG = fixed(kLumaScale * kKg), kYB = fixed(kLumaScale * kKb);
constexpr std::int32_t kYOffset = (16 << kFractionBits) + (1 << (kFractionBits - 1));
// Chroma from the sum of a 2 x 2 block, hence the quarter.
constexpr double kCbScale = 224.0 / 255 / (2 * (1 - kKb)) / 4, kCrScale = 224.0 / 255 / (2 * (1 - kKr)) / 4;
constexpr std::int32_t kUR = fixed(-kKr * kCbScale), kUG = fixed(-kKg * kCbScale), kUB = fixed((1 - kKb) * kCbScale);
constexpr std::int32_t kVR = fixed((1 - kKr) * kCrScale), kVG = fixed(-kKg * kCrScale), kVB = fixed(-kKb * kCrScale);
constexpr std::int32_t kCOffset = (128 << kFractionBits) + (1 << (kFractionBits - 1));

// One row of luma from B,G,R,A pixels, read as little-endian words.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void lumaRow(
    const std::uint8_t* __restrict bgra, std::uint8_t* __restrict y, int width) {
  const auto* words = reinterpret_cast<const std::uint32_t*>(__builtin_assume_aligned(bgra, 4));
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = words[x];
    const auto b = static_cast<std::int32_t>(p & 0xff), g = static_cast<std::int32_t>((p >> 8) & 0xff),
               r = static_cast<std::int32_t>((p >> 16) & 0xff);
    y[x] = static_cast<std::uint8_t>((kYR * r + kYG * g + kYB * b + kYOffset) >> kFractionBits);
  }
}

// Per column, the sum of the top and bottom pixel's channels: the chroma row is widened once, so the
// pairing below reads contiguous sums.
struct ColumnSums {
  std::vector<std::uint16_t> r, g, b;
};

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void sumColumns(
    const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom, std::uint16_t* __restrict r,
    std::uint16_t* __restrict g, std::uint16_t* __restrict b, int width) {
  const auto* t = reinterpret_cast<const std::uint32_t*>(__builtin_assume_aligned(top, 4));
  const auto* u = reinterpret_cast<const std::uint32_t*>(__builtin_assume_aligned(bottom, 4));
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = t[x], q = u[x];
    b[x] = static_cast<std::uint16_t>((p & 0xff) + (q & 0xff));
    g[x] = static_cast<std::uint16_t>(((p >> 8) & 0xff) + ((q >> 8) & 0xff));
    r[x] = static_cast<std::uint16_t>(((p >> 16) & 0xff) + ((q >> 16) & 0xff));
  }
}

// One row of interleaved CbCr from the column sums of two pixel rows, `pairs` columns pairs wide.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void chromaFromSums(
    const std::uint16_t* __restrict r, const std::uint16_t* __restrict g, const std::uint16_t* __restrict b,
    std::uint8_t* __restrict cbcr, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    const std::int32_t sr = r[2 * i] + r[2 * i + 1], sg = g[2 * i] + g[2 * i + 1], sb = b[2 * i] + b[2 * i + 1];
    cbcr[2 * i] = static_cast<std::uint8_t>((kUR * sr + kUG * sg + kUB * sb + kCOffset) >> kFractionBits);
    cbcr[2 * i + 1] = static_cast<std::uint8_t>((kVR * sr + kVG * sg + kVB * sb + kCOffset) >> kFractionBits);
  }
}

void chromaRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* cbcr, int width,
               ColumnSums& sums) {
  const int pairs = (width + 1) / 2;
  sums.r.resize(2 * pairs);
  sums.g.resize(2 * pairs);
  sums.b.resize(2 * pairs);
  sumColumns(top, bottom, sums.r.data(), sums.g.data(), sums.b.data(), width);
  if (width % 2 != 0) {  // the last column pairs with itself
    sums.r[width] = sums.r[width - 1];
    sums.g[width] = sums.g[width - 1];
    sums.b[width] = sums.b[width - 1];
  }
  chromaFromSums(sums.r.data(), sums.g.data(), sums.b.data(), cbcr, pairs);
}

// Rows [firstRow, endRow) of the picture; firstRow is even so each band owns whole chroma rows.
void convertRows(const PixelBuffer& source, PixelBuffer& destination, int firstRow, int endRow) {
  const auto& bgra = source.plane(0);
  const auto& luma = destination.plane(0);
  const auto& chroma = destination.plane(1);
  const int width = source.width();
  thread_local ColumnSums sums;
  for (int row = firstRow; row < endRow; row += 2) {
    const std::uint8_t* top = bgra.data + bgra.stride * row;
    const std::uint8_t* bottom = row + 1 < endRow ? top + bgra.stride : top;  // an odd last row pairs with itself
    lumaRow(top, luma.data + luma.stride * row, width);
    if (row + 1 < endRow) lumaRow(bottom, luma.data + luma.stride * (row + 1), width);
    chromaRow(top, bottom, chroma.data + chroma.stride * (row / 2), width, sums);
  }
}

bool shouldBand(ConversionThreading threading, int height) {
  if (threading == ConversionThreading::automatic) return height >= kBandedMinimumHeight;
  return threading == ConversionThreading::banded;
}

}  // namespace

bool convertBGRAToNV12(const PixelBuffer& source, PixelBuffer& destination, ConversionThreading threading) {
  if (source.format() != PixelFormat::BGRA || destination.format() != PixelFormat::NV12 ||
      source.width() != destination.width() || source.height() != destination.height()) {
    return false;
  }
  const int height = source.height();
  RowBandPool& pool = sharedPool();
  const int bands = shouldBand(threading, height) ? pool.workerCount() + 1 : 1;
  if (bands == 1) {
    convertRows(source, destination, 0, height);
    return true;
  }
  const int bandRows = (height / bands + 1) & ~1;
  pool.run(bands, [&](int band) {
    const int first = std::min(height, band * bandRows);
    const int end = band == bands - 1 ? height : std::min(height, first + bandRows);
    if (first < end) convertRows(source, destination, first, end);
  });
  return true;
}

}  // namespace qv::codec
