#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "platform/pixelbuffer/pixel_buffer.h"
#include "platform/pixelbuffer/pixel_buffer_pool.h"

namespace qv::pixel {
namespace {

TEST(PixelBuffer, PlanesAreAlignedAndHoldTheirRows) {
  PixelBuffer bgra(PixelFormat::BGRA, 33, 7);
  ASSERT_EQ(bgra.planeCount(), 1);
  EXPECT_GE(bgra.plane(0).stride, 33u * 4);
  EXPECT_EQ(bgra.plane(0).stride % kRowAlignment, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bgra.plane(0).data) % kRowAlignment, 0u);

  PixelBuffer nv12(PixelFormat::NV12, 100, 50);
  ASSERT_EQ(nv12.planeCount(), 2);
  EXPECT_EQ(nv12.plane(1).width, 50);
  EXPECT_EQ(nv12.plane(1).height, 25);
  // The chroma plane starts after every luma row.
  EXPECT_GE(nv12.plane(1).data, nv12.plane(0).data + nv12.plane(0).stride * 50);
  EXPECT_LE(nv12.plane(1).data + nv12.plane(1).stride * 25, nv12.plane(0).data + nv12.byteSize());
}

TEST(PixelBuffer, RefusesSizesItCannotHold) {
  struct Case { PixelFormat format; int width; int height; };
  const Case cases[] = {{PixelFormat::BGRA, 0, 1}, {PixelFormat::BGRA, 1, -1}, {PixelFormat::BGRA, kMaxSide + 1, 1},
                        {PixelFormat::NV12, 3, 2}, {PixelFormat::NV12, 2, 3}};
  for (const auto& c : cases) {
    EXPECT_THROW(PixelBuffer(c.format, c.width, c.height), std::invalid_argument) << c.width << "x" << c.height;
  }
}

TEST(PixelBuffer, WrappedMemoryIsReleasedOnce) {
  int releases = 0;
  std::uint8_t bytes[16 * 4 * 2] = {};
  Plane plane{bytes, 16 * 4, 16, 2};
  { PixelBuffer wrapped(PixelFormat::BGRA, 16, 2, &plane, 1, [&] { ++releases; }); }
  EXPECT_EQ(releases, 1);
}

TEST(PixelBufferPool, CapacityBoundsBuffersInFlightAndTheyComeBack) {
  auto pool = PixelBufferPool::create(PixelFormat::BGRA, 8, 8, 2);
  auto a = pool->acquire();
  auto b = pool->acquire();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pool->acquire(), nullptr);
  const auto* address = a.get();
  a.reset();
  auto c = pool->acquire();
  EXPECT_EQ(c.get(), address);
}

TEST(PixelBufferPool, ABufferMayOutliveItsPool) {
  auto pool = PixelBufferPool::create(PixelFormat::NV12, 8, 8, 1);
  auto held = pool->acquire();
  pool.reset();
  ASSERT_TRUE(held);
  held->plane(0).data[0] = 1;  // still valid memory; freed when `held` goes
}

}  // namespace
}  // namespace qv::pixel
