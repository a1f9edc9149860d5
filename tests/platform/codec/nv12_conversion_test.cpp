#include "platform/codec/nv12_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

#include "platform/capture/synthetic_scene.h"

namespace qv::codec {
namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelFormat;

struct Rgb {
  int r, g, b;
};

// BT.709 at video range, from the standard's real-valued coefficients.
double luma709(Rgb c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255; }
double referenceY(Rgb c) { return 16 + 219 * luma709(c); }
double referenceCb(Rgb c) { return 128 + 224 * (c.b / 255.0 - luma709(c)) / 1.8556; }
double referenceCr(Rgb c) { return 128 + 224 * (c.r / 255.0 - luma709(c)) / 1.5748; }

void fill(PixelBuffer& buffer, Rgb c) {
  const std::uint32_t bgra = 0xFF000000u | static_cast<std::uint32_t>(c.r) << 16 |
                             static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b);
  for (int y = 0; y < buffer.height(); ++y) {
    auto* row = buffer.plane(0).data + buffer.plane(0).stride * y;
    for (int x = 0; x < buffer.width(); ++x) std::memcpy(row + 4 * x, &bgra, 4);
  }
}

Rgb pixelAt(const PixelBuffer& buffer, int x, int y) {
  const std::uint8_t* p = buffer.plane(0).data + buffer.plane(0).stride * y + 4 * x;
  return {p[2], p[1], p[0]};
}

// Every sample of the conversion against BT.709 in doubles, chroma from the exact mean of its 2 x 2 block.
// Returns the largest difference seen.
double largestError(const PixelBuffer& source, const PixelBuffer& nv12) {
  const auto& luma = nv12.plane(0);
  const auto& chroma = nv12.plane(1);
  double worst = 0;
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      worst = std::max(worst, std::abs(luma.data[luma.stride * y + x] - referenceY(pixelAt(source, x, y))));
    }
  }
  for (int y = 0; y < source.height() / 2; ++y) {
    for (int x = 0; x < source.width() / 2; ++x) {
      double cb = 0, cr = 0;
      for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        cb += referenceCb(pixelAt(source, 2 * x + dx, 2 * y + dy)) / 4;  // the matrix is linear: mean after
        cr += referenceCr(pixelAt(source, 2 * x + dx, 2 * y + dy)) / 4;
      }
      worst = std::max(worst, std::abs(chroma.data[chroma.stride * y + 2 * x] - cb));
      worst = std::max(worst, std::abs(chroma.data[chroma.stride * y + 2 * x + 1] - cr));
    }
  }
  return worst;
}

TEST(Nv12ConversionTest, EqualsTheBT709ReferenceWithinOneStep) {
  // Flat colours at the corners of the cube and between them, where rounding of a coarse matrix shows.
  const Rgb colours[] = {{0, 0, 0},      {255, 255, 255}, {255, 0, 0},  {0, 255, 0},  {0, 0, 255},
                         {255, 255, 0},  {0, 255, 255},   {255, 0, 255}, {128, 64, 200}, {12, 240, 90},
                         {1, 1, 1},      {254, 254, 254}, {127, 128, 129}};
  PixelBuffer source(PixelFormat::BGRA, 8, 4);
  PixelBuffer destination(PixelFormat::NV12, 8, 4);
  for (const Rgb c : colours) {
    fill(source, c);
    ASSERT_TRUE(convertBGRAToNV12(source, destination, ConversionThreading::singleThread));
    EXPECT_LE(largestError(source, destination), 1.0) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(Nv12ConversionTest, EqualsTheReferenceOnEdgesAndNoise) {
  // Every 2 x 2 block mixes colours, so chroma rests on the exact mean, not on rounded halves of it.
  PixelBuffer noise(PixelFormat::BGRA, 130, 66);
  std::uint32_t state = 12345;
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      std::memcpy(noise.plane(0).data + noise.plane(0).stride * y + 4 * x, &state, 4);
    }
  }
  PixelBuffer scene(PixelFormat::BGRA, 642, 478);
  qv::capture::renderSyntheticScene(scene, 5);
  for (const PixelBuffer* source : {&noise, &scene}) {
    for (const auto threading : {ConversionThreading::singleThread, ConversionThreading::banded}) {
      PixelBuffer destination(PixelFormat::NV12, source->width(), source->height());
      ASSERT_TRUE(convertBGRAToNV12(*source, destination, threading));
      EXPECT_LE(largestError(*source, destination), 1.0) << source->width() << "x" << source->height();
    }
  }
}

bool samePixels(const PixelBuffer& a, const PixelBuffer& b) {
  for (int p = 0; p < a.planeCount(); ++p) {
    const auto& pa = a.plane(p);
    const auto& pb = b.plane(p);
    for (int y = 0; y < pa.height; ++y) {
      if (std::memcmp(pa.data + pa.stride * y, pb.data + pb.stride * y, pa.width * (p == 0 ? 1 : 2)) != 0) return false;
    }
  }
  return true;
}

TEST(Nv12ConversionTest, BandedConversionEqualsOneThreadByteForByte) {
  for (const auto& [width, height] : {std::pair{2560, 1440}, std::pair{642, 478}}) {
    PixelBuffer source(PixelFormat::BGRA, width, height);
    qv::capture::renderSyntheticScene(source, 17);
    PixelBuffer single(PixelFormat::NV12, width, height);
    PixelBuffer banded(PixelFormat::NV12, width, height);
    ASSERT_TRUE(convertBGRAToNV12(source, single, ConversionThreading::singleThread));
    ASSERT_TRUE(convertBGRAToNV12(source, banded, ConversionThreading::banded));
    EXPECT_TRUE(samePixels(single, banded)) << width << "x" << height;
  }
}

TEST(Nv12ConversionTest, RefusesMismatchedBuffers) {
  PixelBuffer source(PixelFormat::BGRA, 16, 16);
  PixelBuffer smaller(PixelFormat::NV12, 16, 8);
  PixelBuffer notNv12(PixelFormat::BGRA, 16, 16);
  PixelBuffer nv12(PixelFormat::NV12, 16, 16);
  EXPECT_FALSE(convertBGRAToNV12(source, smaller));
  EXPECT_FALSE(convertBGRAToNV12(source, notNv12));
  EXPECT_FALSE(convertBGRAToNV12(nv12, nv12));
}

}  // namespace
}  // namespace qv::codec
