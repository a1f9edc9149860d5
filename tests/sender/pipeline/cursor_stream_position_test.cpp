// The pointer's place in cursor packets: the display's picture fitted into the stream, expressed in the
// preset's nominal size.
#include <gtest/gtest.h>

#include "sender/pipeline/cursor_stream_position.h"

namespace {

struct Case {
  const char* name;
  KXStreamDimensions display;
  KXStreamDimensions picture;
  KXStreamDimensions nominal;
  int x;
  int y;
  KXCursorStreamPoint expected;
};

TEST(CursorStreamPositionTest, FollowsThePictureFit) {
  const KXStreamDimensions hd{1920, 1080};
  const Case cases[] = {
      {"same size, centre", hd, hd, hd, 960, 540, {960, 540}},
      {"same size, far corner", hd, hd, hd, 1920, 1080, {1920, 1080}},
      {"same shape, scaled up", {320, 180}, hd, hd, 100, 50, {600, 300}},
      {"stream smaller than the nominal size", {1280, 800}, {1280, 800}, hd, 640, 400, {960, 540}},
      {"pillarbox, top left", {1920, 1200}, hd, hd, 0, 0, {96, 0}},
      {"pillarbox, bottom right", {1920, 1200}, hd, hd, 1920, 1200, {1824, 1080}},
      {"letterbox, top left", {2560, 1080}, hd, hd, 0, 0, {0, 135}},
      {"letterbox, centre", {2560, 1080}, hd, hd, 1280, 540, {960, 540}},
      {"letterbox, bottom right", {2560, 1080}, hd, hd, 2560, 1080, {1920, 945}},
      // 67 rows of bar above the picture in 540 are 134 in 1080.
      {"letterbox in a picture half the nominal size", {2560, 1080}, {960, 540}, hd, 0, 0, {0, 134}},
      {"outside is pinned to the picture's edge", {1920, 1200}, hd, hd, -5, 2000, {96, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KXCursorStreamPoint point = kxCursorStreamPoint(c.x, c.y, c.display, c.picture, c.nominal);
    EXPECT_EQ(point.x, c.expected.x);
    EXPECT_EQ(point.y, c.expected.y);
  }
}

}  // namespace
