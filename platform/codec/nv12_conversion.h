#pragma once
// BGRA → NV12 for the encoders and raw frames. The matrix is BT.709 at video range (Y 16…235, CbCr 16…240),
// the one the receiver shows every picture with (the libyuv on this platform converts with BT.601 only, so
// the conversion is our own); the encoders tag their streams with kNV12ConversionMatrix.

#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::codec {

enum class ConversionMatrix { bt601VideoRange, bt709VideoRange };
inline constexpr ConversionMatrix kNV12ConversionMatrix = ConversionMatrix::bt709VideoRange;

enum class ConversionThreading {
  automatic,     // row bands on the shared workers from kBandedMinimumHeight up, else one thread
  singleThread,
  banded,
};

// Frames at least this tall (1440p) are converted in row bands when threading is automatic.
inline constexpr int kBandedMinimumHeight = 1440;

// Converts `source` (BGRA) into `destination` (NV12 of the same size). False, leaving `destination`
// untouched, when the formats or sizes do not fit.
bool convertBGRAToNV12(const qv::pixel::PixelBuffer& source, qv::pixel::PixelBuffer& destination,
                       ConversionThreading threading = ConversionThreading::automatic);

}  // namespace qv::codec
