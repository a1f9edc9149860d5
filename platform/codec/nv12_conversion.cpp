#include "platform/codec/nv12_conversion.h"

#include <algorithm>
#include <cstdint>
#include <thread>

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

// BT.709 at video range with 8-bit fixed-point coefficients, so that every sum fits 16 bits and the loops
// vectorise: Y = 16 + 219 Y', Cb and Cr = 128 + 224 (B' or R' - Y') / scale.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr std::uint16_t coefficient(double value) { return static_cast<std::uint16_t>(value * 256 + 0.5); }
constexpr std::uint16_t kYR = coefficient(219.0 / 255 * kKr), kYG = coefficient(219.0 / 255 * kKg),
                        kYB = coefficient(219.0 / 255 * kKb);
constexpr double kCbScale = 224.0 / 255 / (2 * (1 - kKb)), kCrScale = 224.0 / 255 / (2 * (1 - kKr));
// Cb = 128 + kUB b - kUR r - kUG g, Cr = 128 + kVR r - kVG g - kVB b, where kUB = kUR + kUG and kVR = kVG + kVB.
constexpr std::uint16_t kUR = coefficient(kKr * kCbScale), kUG = coefficient(kKg * kCbScale), kUB = kUR + kUG;
constexpr std::uint16_t kVG = coefficient(kKg * kCrScale), kVB = coefficient(kKb * kCrScale), kVR = kVG + kVB;
constexpr std::uint16_t kYOffset = 16 * 256 + 128;
constexpr std::uint16_t kCOffset = 128 * 256 + 128;

// One row of luma from B,G,R,A pixels, read as little-endian words.
__attribute__((target_clones("avx2", "default"))) void lumaRow(const std::uint8_t* __restrict bgra, std::uint8_t* __restrict y, int width) {
  const auto* words = reinterpret_cast<const std::uint32_t*>(__builtin_assume_aligned(bgra, 4));
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = words[x];
    const std::uint16_t b = p & 0xff, g = (p >> 8) & 0xff, r = (p >> 16) & 0xff;
    y[x] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(kYR * r + kYG * g + kYB * b + kYOffset) >> 8);
  }
}

// The Cb and Cr of one averaged colour.
inline void chroma(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint8_t* cbcr) {
  cbcr[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(kUB * b + kCOffset - kUR * r - kUG * g) >> 8);
  cbcr[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(kVR * r + kCOffset - kVG * g - kVB * b) >> 8);
}

// One row of interleaved CbCr from the average of each 2 x 2 block of two pixel rows.
__attribute__((target_clones("avx2", "default"))) void chromaRow(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom, std::uint8_t* __restrict cbcr,
               int width) {
  const auto* t = reinterpret_cast<const std::uint32_t*>(__builtin_assume_aligned(top, 4));
  const auto* u = reinterpret_cast<const std::uint32_t*>(__builtin_assume_aligned(bottom, 4));
  const auto channel = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, int shift) {
    return static_cast<std::uint16_t>((((a >> shift) & 0xff) + ((b >> shift) & 0xff) + ((c >> shift) & 0xff) +
                                       ((d >> shift) & 0xff) + 2) >> 2);
  };
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    const std::uint32_t a = t[2 * i], b = t[2 * i + 1], c = u[2 * i], d = u[2 * i + 1];
    chroma(channel(a, b, c, d, 16), channel(a, b, c, d, 8), channel(a, b, c, d, 0), cbcr + 2 * i);
  }
  if (width % 2 != 0) {  // the last column pairs with itself
    const std::uint32_t a = t[2 * pairs], c = u[2 * pairs];
    chroma(channel(a, a, c, c, 16), channel(a, a, c, c, 8), channel(a, a, c, c, 0), cbcr + 2 * pairs);
  }
}

// Rows [firstRow, endRow) of the picture; firstRow is even so each band owns whole chroma rows.
void convertRows(const PixelBuffer& source, PixelBuffer& destination, int firstRow, int endRow) {
  const auto& bgra = source.plane(0);
  const auto& luma = destination.plane(0);
  const auto& chroma = destination.plane(1);
  const int width = source.width();
  for (int row = firstRow; row < endRow; row += 2) {
    const std::uint8_t* top = bgra.data + bgra.stride * row;
    const std::uint8_t* bottom = row + 1 < endRow ? top + bgra.stride : top;  // an odd last row pairs with itself
    lumaRow(top, luma.data + luma.stride * row, width);
    if (row + 1 < endRow) lumaRow(bottom, luma.data + luma.stride * (row + 1), width);
    chromaRow(top, bottom, chroma.data + chroma.stride * (row / 2), width);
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
