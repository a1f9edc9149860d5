#include "platform/codec/nv12_conversion.h"

#include <libyuv/convert_from_argb.h>

#include <algorithm>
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

// Rows [firstRow, endRow) of the picture; firstRow is even so each band owns whole chroma rows.
void convertRows(const PixelBuffer& source, PixelBuffer& destination, int firstRow, int endRow) {
  const auto& bgra = source.plane(0);
  const auto& luma = destination.plane(0);
  const auto& chroma = destination.plane(1);
  libyuv::ARGBToNV12(bgra.data + bgra.stride * firstRow, static_cast<int>(bgra.stride),
                     luma.data + luma.stride * firstRow, static_cast<int>(luma.stride),
                     chroma.data + chroma.stride * (firstRow / 2), static_cast<int>(chroma.stride),
                     source.width(), endRow - firstRow);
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
