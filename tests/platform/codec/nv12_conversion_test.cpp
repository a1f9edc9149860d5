#include "platform/codec/nv12_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(Nv12ConversionTest, MatchesTheBT709MatrixWithinOneStep) {
  const Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 200}, {12, 240, 90}};
  PixelBuffer source(PixelFormat::BGRA, 8, 4);
  PixelBuffer destination(PixelFormat::NV12, 8, 4);
  for (const Rgb c : colours) {
    fill(source, c);
    ASSERT_TRUE(convertBGRAToNV12(source, destination, ConversionThreading::singleThread));
    const auto& luma = destination.plane(0);
    const auto& chroma = destination.plane(1);
    EXPECT_NEAR(luma.data[luma.stride * 3 + 7], referenceY(c), 1) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(chroma.data[chroma.stride + 2], referenceCb(c), 1) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(chroma.data[chroma.stride + 3], referenceCr(c), 1) << c.r << "," << c.g << "," << c.b;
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
