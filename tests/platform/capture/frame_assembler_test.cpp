#include "platform/capture/frame_assembler.h"

#include <gtest/gtest.h>

namespace qv::capture {
namespace {

std::uint32_t pixelAt(const qv::pixel::PixelBuffer& buffer, int x, int y) {
  const auto& plane = buffer.plane(0);
  return reinterpret_cast<const std::uint32_t*>(plane.data + static_cast<std::size_t>(y) * plane.stride)[x];
}

void paint(FrameAssembler& assembler, const Rect& rect, std::uint32_t value) {
  auto& picture = assembler.picture();
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    for (int x = rect.x; x < rect.x + rect.width; ++x)
      reinterpret_cast<std::uint32_t*>(picture.plane(0).data + static_cast<std::size_t>(y) * picture.plane(0).stride)[x] = value;
  assembler.markChanged({rect});
}

// Every frame must equal the picture, whichever pooled buffer (with whatever it held before) carries it.
TEST(FrameAssembler, ReusedBuffersCatchUpWithEveryChangeTheyMissed) {
  FrameAssembler assembler(32, 16, 2);
  std::vector<std::uint32_t> reference(32 * 16, 0xff000000u);
  const Rect changes[] = {{0, 0, 4, 4}, {10, 2, 5, 5}, {30, 14, 2, 2}, {0, 0, 32, 16}, {7, 7, 1, 1}};
  std::uint32_t value = 0xff000100u;
  for (const Rect& change : changes) {
    paint(assembler, change, value);
    for (int y = change.y; y < change.y + change.height; ++y)
      for (int x = change.x; x < change.x + change.width; ++x) reference[static_cast<std::size_t>(y) * 32 + x] = value;
    auto frame = assembler.assemble(nullptr);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->changedRects, std::vector<Rect>{change});
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(pixelAt(*frame->buffer, x, y), reference[static_cast<std::size_t>(y) * 32 + x]) << x << "," << y;
    value += 0x100;
  }
}

TEST(FrameAssembler, DryPoolKeepsChangesForTheNextFrame) {
  FrameAssembler assembler(8, 8, 1);
  paint(assembler, {0, 0, 2, 2}, 0xff111111u);
  auto held = assembler.assemble(nullptr);
  ASSERT_TRUE(held.has_value());
  paint(assembler, {4, 4, 2, 2}, 0xff222222u);
  EXPECT_FALSE(assembler.assemble(nullptr).has_value());
  EXPECT_TRUE(assembler.hasChanges());
  held.reset();
  auto next = assembler.assemble(nullptr);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->changedRects, (std::vector<Rect>{{4, 4, 2, 2}}));
  EXPECT_EQ(pixelAt(*next->buffer, 5, 5), 0xff222222u);
}

TEST(FrameAssembler, CursorIsBlendedIntoTheFrameButNeverIntoThePicture) {
  FrameAssembler assembler(8, 8, 1);
  paint(assembler, {0, 0, 8, 8}, 0xff0000ffu);
  // Opaque white, half-transparent black (premultiplied), fully transparent; clipped at the right edge.
  const CursorOverlay cursor{6, 0, 3, 1, {0xffffffffu, 0x80000000u, 0x00000000u}};
  {
    auto frame = assembler.assemble(&cursor);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(pixelAt(*frame->buffer, 6, 0), 0xffffffffu);
    EXPECT_EQ(pixelAt(*frame->buffer, 7, 0), 0xff00007fu);
    EXPECT_EQ(pixelAt(*frame->buffer, 5, 0), 0xff0000ffu);
  }
  EXPECT_EQ(pixelAt(assembler.picture(), 6, 0), 0xff0000ffu);
  // Without the cursor, the same buffer comes back clean.
  assembler.markChanged({coveredRect(cursor, 8, 8)});
  auto frame = assembler.assemble(nullptr);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(pixelAt(*frame->buffer, 6, 0), 0xff0000ffu);
  EXPECT_EQ(pixelAt(*frame->buffer, 7, 0), 0xff0000ffu);
}

}  // namespace
}  // namespace qv::capture
