#include "platform/capture/cursor_png.h"

#include <gtest/gtest.h>

#include <random>

#include "png_decode.h"

namespace qv::capture {
namespace {

TEST(CursorPng, PremultipliedPixelsBecomeStraightRgba) {
  struct Case {
    std::uint32_t argb;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      {0xff102030, {0x10, 0x20, 0x30, 0xff}},  // opaque: unchanged
      {0x00000000, {0, 0, 0, 0}},              // transparent
      {0x80400000, {0x80, 0, 0, 0x80}},        // half-transparent half red → full red
      {0x40202020, {0x80, 0x80, 0x80, 0x40}},
      {0x10ff0000, {0xff, 0, 0, 0x10}},        // malformed (colour above alpha) saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(straightRgbaFromPremultipliedArgb({c.argb}), c.rgba) << std::hex << c.argb;
  }
}

TEST(CursorPng, EncodedImageDecodesToTheSamePixels) {
  CursorImage image{3, 2, 1, 1, 7, {}};
  for (int index = 0; index < 6; ++index) {
    image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(index * 40), 0x11, 0x22, static_cast<std::uint8_t>(index * 50)});
  }
  const CursorPng png = encodeCursorPng(image);
  ASSERT_TRUE(png.error.empty()) << png.error;
  const auto decoded = qv::test::decodePng(png.bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->height, 2);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(CursorPng, RefusesEmptyInconsistentAndOversizedImages) {
  EXPECT_FALSE(encodeCursorPng(CursorImage{0, 0, 0, 0, 1, {}}).error.empty());
  EXPECT_FALSE(encodeCursorPng(CursorImage{2, 2, 0, 0, 1, std::vector<std::uint8_t>(15)}).error.empty());
  // Noise does not compress: 512×512 RGBA is about 1 MB of PNG.
  CursorImage noisy{512, 512, 0, 0, 1, std::vector<std::uint8_t>(512 * 512 * 4)};
  std::mt19937 random(42);
  for (auto& byte : noisy.rgba) byte = static_cast<std::uint8_t>(random());
  const CursorPng png = encodeCursorPng(noisy);
  EXPECT_TRUE(png.bytes.empty());
  EXPECT_NE(png.error.find("262144"), std::string::npos);
}

}  // namespace
}  // namespace qv::capture
