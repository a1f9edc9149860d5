// Scaling another source's pictures to the stream's size: fitted and centred on black, changed rectangles
// mapped along, statuses passed through, and a picture skipped for lack of a buffer makes the next whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/capture/scaled_frame_source.h"

namespace {

using qv::capture::Frame;
using qv::capture::FrameSource;
using qv::capture::Rect;

// Delivers what the test hands it, on the test's thread.
class HandFedSource final : public FrameSource {
 public:
  std::optional<std::string> start(FrameHandler onFrame, ErrorHandler) override {
    onFrame_ = std::move(onFrame);
    return std::nullopt;
  }
  void stop() override { onFrame_ = nullptr; }
  const qv::capture::FrameSourceConfiguration& configuration() const override { return configuration_; }
  void feed(const Frame& frame) { onFrame_(frame); }

 private:
  FrameHandler onFrame_;
  qv::capture::FrameSourceConfiguration configuration_;
};

// Left half red, right half blue.
qv::pixel::PixelBufferRef halves(int width, int height) {
  auto buffer = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, width, height);
  const qv::pixel::Plane& plane = buffer->plane(0);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(plane.data + y * plane.stride);
    for (int x = 0; x < width; ++x) row[x] = x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  }
  return buffer;
}

std::uint32_t pixel(const qv::pixel::PixelBuffer& buffer, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(buffer.plane(0).data + y * buffer.plane(0).stride)[x];
}

// Each channel within the filter's rounding.
::testing::AssertionResult near(std::uint32_t got, std::uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((got >> shift) & 0xff);
    const int b = static_cast<int>((want >> shift) & 0xff);
    if (std::abs(a - b) > 4) return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
  }
  return ::testing::AssertionSuccess();
}

bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

class ScaledFrameSourceTest : public ::testing::Test {
 protected:
  void start(int width, int height, int depth) {
    auto inner = std::make_unique<HandFedSource>();
    inner_ = inner.get();
    qv::capture::FrameSourceConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.queueDepth = depth;
    scaled_ = std::make_unique<qv::capture::ScaledFrameSource>(std::move(inner), configuration);
    ASSERT_FALSE(scaled_->start([this](const Frame& frame) { frames_.push_back(frame); }, [](const qv::capture::StreamError&) {}));
  }

  HandFedSource* inner_ = nullptr;
  std::unique_ptr<qv::capture::ScaledFrameSource> scaled_;
  std::vector<Frame> frames_;
};

TEST(FittedRect, KeepsTheAspectRatioAndCentres) {
  EXPECT_EQ(qv::capture::fittedRect(1920, 1080, 2560, 1440), (Rect{0, 0, 2560, 1440}));
  EXPECT_EQ(qv::capture::fittedRect(100, 50, 200, 200), (Rect{0, 50, 200, 100}));
  EXPECT_EQ(qv::capture::fittedRect(50, 100, 200, 100), (Rect{75, 0, 50, 100}));
}

TEST_F(ScaledFrameSourceTest, PictureIsFittedOnBlackAndChangesFollowIt) {
  start(200, 200, 2);
  Frame frame;
  frame.buffer = halves(100, 50);
  frame.timestampNs = 7;
  frame.changedRects = std::vector<Rect>{{10, 10, 5, 5}};
  inner_->feed(frame);
  ASSERT_EQ(frames_.size(), 1u);
  const Frame& out = frames_[0];
  ASSERT_EQ(out.buffer->width(), 200);
  ASSERT_EQ(out.buffer->height(), 200);
  EXPECT_EQ(out.timestampNs, 7);
  EXPECT_EQ(pixel(*out.buffer, 100, 10), 0xFF000000u);
  EXPECT_EQ(pixel(*out.buffer, 100, 190), 0xFF000000u);
  EXPECT_TRUE(near(pixel(*out.buffer, 20, 100), 0xFFFF0000u));
  EXPECT_TRUE(near(pixel(*out.buffer, 180, 100), 0xFF0000FFu));
  ASSERT_TRUE(out.changedRects);
  ASSERT_EQ(out.changedRects->size(), 1u);
  const Rect& mapped = out.changedRects->front();
  EXPECT_TRUE(contains(mapped, Rect{20, 70, 10, 10}));
  EXPECT_TRUE(contains(Rect{0, 50, 200, 100}, mapped));
}

TEST_F(ScaledFrameSourceTest, StatusesPassAndASkippedPictureMakesTheNextWhole) {
  start(64, 64, 1);
  Frame idle;
  idle.status = qv::capture::FrameStatus::idle;
  inner_->feed(idle);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].status, qv::capture::FrameStatus::idle);
  EXPECT_FALSE(frames_[0].buffer);

  Frame frame;
  frame.buffer = halves(32, 32);
  frame.changedRects = std::vector<Rect>{{0, 0, 4, 4}};
  inner_->feed(frame);  // takes the only buffer, which the test keeps
  inner_->feed(frame);  // no buffer: skipped
  ASSERT_EQ(frames_.size(), 2u);
  frames_[1].buffer.reset();
  inner_->feed(frame);
  ASSERT_EQ(frames_.size(), 3u);
  EXPECT_FALSE(frames_[2].changedRects) << "what the skipped picture changed is not known";
}

}  // namespace
