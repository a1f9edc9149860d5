#include "platform/capture/capture_synthetic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/capture/synthetic_scene.h"

namespace qv::capture {
namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelFormat;

constexpr int kWidth = 480;
constexpr int kHeight = 270;

bool inside(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects) {
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  }
  return false;
}

std::uint32_t pixel(const PixelBuffer& buffer, int x, int y) {
  std::uint32_t value = 0;
  std::memcpy(&value, buffer.plane(0).data + buffer.plane(0).stride * y + 4 * x, 4);
  return value;
}

// Pixels that differ between the two pictures and lie outside every rectangle.
int changesOutside(const PixelBuffer& a, const PixelBuffer& b, const std::vector<Rect>& rects) {
  int outside = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (pixel(a, x, y) != pixel(b, x, y) && !inside(rects, x, y)) ++outside;
    }
  }
  return outside;
}

bool samePicture(const PixelBuffer& a, const PixelBuffer& b) { return changesOutside(a, b, {}) == 0; }

TEST(SyntheticSceneTest, EachFrameDependsOnlyOnItsIndex) {
  PixelBuffer first(PixelFormat::BGRA, kWidth, kHeight);
  PixelBuffer again(PixelFormat::BGRA, kWidth, kHeight);
  PixelBuffer next(PixelFormat::BGRA, kWidth, kHeight);
  renderSyntheticScene(first, 41);
  renderSyntheticScene(next, 42);
  renderSyntheticScene(again, 41);
  EXPECT_TRUE(samePicture(first, again));
  EXPECT_FALSE(samePicture(first, next));
}

TEST(SyntheticSceneTest, ChangedRectanglesCoverEveryChangedPixel) {
  // Neighbours, a skipped stretch, and the window's turn at the screen's edge.
  const std::pair<std::int64_t, std::int64_t> steps[] = {{0, 1}, {5, 6}, {10, 13}, {78, 82}, {200, 201}};
  PixelBuffer before(PixelFormat::BGRA, kWidth, kHeight);
  PixelBuffer after(PixelFormat::BGRA, kWidth, kHeight);
  for (const auto& [from, to] : steps) {
    renderSyntheticScene(before, from);
    renderSyntheticScene(after, to);
    const auto rects = syntheticSceneChanges(kWidth, kHeight, from, to);
    EXPECT_EQ(changesOutside(before, after, rects), 0) << from << "→" << to;
    long covered = 0;
    for (const Rect& r : rects) covered += long{r.width} * r.height;
    EXPECT_LT(covered, long{kWidth} * kHeight) << "rectangles should not be the whole screen";
  }
  EXPECT_TRUE(syntheticSceneChanges(kWidth, kHeight, 7, 7).empty());
}

struct Received {
  std::vector<Frame> frames;
};

FrameSourceConfiguration configuration(int queueDepth) {
  FrameSourceConfiguration config;
  config.width = kWidth;
  config.height = kHeight;
  config.queueDepth = queueDepth;
  return config;
}

TEST(SyntheticFrameSourceTest, ManualFramesStartThenReportChangesFromTheLastDeliveredOne) {
  SyntheticFrameSource source(configuration(2), SyntheticFrameSource::Pacing::manual);
  Received received;
  EXPECT_FALSE(source.emitFrame(1));  // not started
  ASSERT_EQ(source.start([&](const Frame& frame) { received.frames.push_back(frame); }, [](const StreamError&) {}),
            std::nullopt);
  ASSERT_TRUE(source.emitFrame(100));
  ASSERT_TRUE(source.emitFrame(200));
  // Both buffers are held: frame 2 is skipped, frame 3 is delivered once one comes back.
  EXPECT_FALSE(source.emitFrame(300));
  received.frames.erase(received.frames.begin());
  ASSERT_TRUE(source.emitFrame(400));

  ASSERT_EQ(received.frames.size(), 2u);
  const Frame& second = received.frames[0];
  const Frame& fourth = received.frames[1];
  EXPECT_EQ(second.status, FrameStatus::complete);
  EXPECT_EQ(second.timestampNs, 200);
  EXPECT_EQ(second.changedRects, syntheticSceneChanges(kWidth, kHeight, 0, 1));
  EXPECT_EQ(fourth.timestampNs, 400);
  EXPECT_EQ(fourth.changedRects, syntheticSceneChanges(kWidth, kHeight, 1, 3));
  PixelBuffer expected(PixelFormat::BGRA, kWidth, kHeight);
  renderSyntheticScene(expected, 3);
  EXPECT_TRUE(samePicture(*fourth.buffer, expected));

  source.stop();
  EXPECT_FALSE(source.emitFrame(500));
}

TEST(SyntheticFrameSourceTest, FirstFrameIsStartedWithTheWholePictureChanged) {
  SyntheticFrameSource source(configuration(1), SyntheticFrameSource::Pacing::manual);
  std::optional<Frame> first;
  ASSERT_EQ(source.start([&](const Frame& frame) { first = frame; }, [](const StreamError&) {}), std::nullopt);
  ASSERT_TRUE(source.emitFrame(5));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, FrameStatus::started);
  EXPECT_FALSE(first->changedRects.has_value());
}

TEST(SyntheticFrameSourceTest, RefusesFormatsItCannotDraw) {
  FrameSourceConfiguration nv12 = configuration(2);
  nv12.format = PixelFormat::NV12;
  SyntheticFrameSource source(nv12, SyntheticFrameSource::Pacing::manual);
  EXPECT_TRUE(source.start([](const Frame&) {}, [](const StreamError&) {}).has_value());
}

TEST(SyntheticFrameSourceTest, OwnThreadDeliversUntilStopped) {
  FrameSourceConfiguration config = configuration(3);
  config.minimumFrameIntervalNs = 1'000'000;
  SyntheticFrameSource source(config, SyntheticFrameSource::Pacing::ownThread);
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  bool afterStop = false;
  bool stopped = false;
  ASSERT_EQ(source.start(
                [&](const Frame&) {
                  std::lock_guard lock(mutex);
                  if (stopped) afterStop = true;
                  ++count;
                  arrived.notify_all();
                },
                [](const StreamError&) {}),
            std::nullopt);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return count >= 3; }));
  }
  source.stop();
  std::lock_guard lock(mutex);
  stopped = true;
  source.stop();  // a second stop is harmless
  EXPECT_FALSE(afterStop);
}

}  // namespace
}  // namespace qv::capture
