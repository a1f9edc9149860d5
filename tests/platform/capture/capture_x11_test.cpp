#include "platform/capture/capture_x11.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/capture/rect_ops.h"
#include "tests/support/xvfb_server.h"
#include "x_drawing_client.h"

namespace qv::capture {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

struct SeenFrame {
  FrameStatus status;
  std::vector<std::uint32_t> pixels;  // copied, so the pool buffer goes back at once
  int width = 0;
  std::optional<std::vector<Rect>> changedRects;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Collects what a source delivers and lets the test wait for it.
class FrameLog {
 public:
  FrameSource::FrameHandler frameHandler() {
    return [this](const Frame& frame) {
      SeenFrame seen{frame.status, {}, 0, frame.changedRects};
      if (frame.buffer) {
        const auto& plane = frame.buffer->plane(0);
        seen.width = frame.buffer->width();
        seen.pixels.resize(static_cast<std::size_t>(frame.buffer->width()) * frame.buffer->height());
        for (int row = 0; row < frame.buffer->height(); ++row) {
          std::memcpy(&seen.pixels[static_cast<std::size_t>(row) * seen.width],
                      plane.data + static_cast<std::size_t>(row) * plane.stride, static_cast<std::size_t>(seen.width) * 4);
        }
      }
      std::lock_guard lock(mutex_);
      frames_.push_back(std::move(seen));
      changed_.notify_all();
    };
  }
  FrameSource::ErrorHandler errorHandler() {
    return [this](const StreamError& error) {
      std::lock_guard lock(mutex_);
      errors_.push_back(error);
      changed_.notify_all();
    };
  }
  // Waits until `count` entries have arrived; false after the time limit.
  bool waitForFrames(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return frames_.size() >= count; });
  }
  bool waitForError() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return !errors_.empty(); });
  }
  std::vector<SeenFrame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::vector<StreamError> errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenFrame> frames_;
  std::vector<StreamError> errors_;
};

FrameSourceConfiguration configurationFor(const Rect& rect, bool showsCursor = false) {
  FrameSourceConfiguration configuration;
  configuration.width = rect.width;
  configuration.height = rect.height;
  configuration.showsCursor = showsCursor;
  return configuration;
}

bool covers(const std::vector<Rect>& rects, const Rect& target) {
  long long covered = 0;
  for (const Rect& rect : rects) covered += area(intersection(rect, target));
  return covered >= area(target);
}

class X11CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = qv::test::XvfbServer::start({640, 480, 24, {}}, &error);
    ASSERT_NE(server_, nullptr) << error;
    client_ = std::make_unique<qv::test::XDrawingClient>(server_->display());
    ASSERT_TRUE(client_->ok());
  }

  std::unique_ptr<qv::test::XvfbServer> server_;
  std::unique_ptr<qv::test::XDrawingClient> client_;
};

TEST_F(X11CaptureTest, FirstFrameIsFullWithExactPixelsThenIdle) {
  client_->fill(0, 0, 640, 480, 0x000000);
  client_->fill(100, 50, 10, 10, 0x123456);
  client_->fill(110, 50, 10, 10, 0xff8000);
  const Rect captured{100, 50, 320, 240};
  X11FrameSource source({server_->display(), captured}, configurationFor(captured));
  FrameLog log;
  ASSERT_EQ(source.start(log.frameHandler(), log.errorHandler()), std::nullopt);
  ASSERT_TRUE(log.waitForFrames(2));
  const auto frames = log.frames();
  const SeenFrame& first = frames[0];
  EXPECT_EQ(first.status, FrameStatus::started);
  ASSERT_TRUE(first.changedRects.has_value());
  EXPECT_TRUE(covers(*first.changedRects, Rect{0, 0, 320, 240}));
  EXPECT_EQ(first.at(0, 0), 0xff123456u);   // B,G,R,A in memory
  EXPECT_EQ(first.at(9, 9), 0xff123456u);
  EXPECT_EQ(first.at(10, 0), 0xffff8000u);
  EXPECT_EQ(first.at(20, 0), 0xff000000u);
  EXPECT_EQ(frames[1].status, FrameStatus::idle);
  source.stop();
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(X11CaptureTest, AFillAfterIdleGivesOneFrameCoveringItAndTheOthersStayIntact) {
  client_->fill(0, 0, 640, 480, 0x0000ff);
  const Rect captured{0, 0, 640, 480};
  X11FrameSource source({server_->display(), captured}, configurationFor(captured));
  FrameLog log;
  ASSERT_EQ(source.start(log.frameHandler(), log.errorHandler()), std::nullopt);
  ASSERT_TRUE(log.waitForFrames(2));  // the first frame, then idle: a static screen gives nothing more
  // Several fills, one each after an idle status, so every pooled buffer is reused at least once.
  const Rect fills[] = {{600, 10, 50, 40}, {5, 400, 20, 30}, {300, 200, 64, 64}, {0, 0, 1, 1}};
  std::uint32_t colour = 0x10ff20;
  std::size_t expected = 2;
  for (const Rect& fill : fills) {
    client_->fill(fill.x, fill.y, fill.width, fill.height, colour);
    expected += 2;
    ASSERT_TRUE(log.waitForFrames(expected));
    const auto frames = log.frames();
    const SeenFrame& frame = frames[expected - 2];
    ASSERT_EQ(frame.status, FrameStatus::complete);
    EXPECT_EQ(frames[expected - 1].status, FrameStatus::idle);
    ASSERT_TRUE(frame.changedRects.has_value());
    const Rect visible = intersection(fill, captured);
    EXPECT_TRUE(covers(*frame.changedRects, visible));
    EXPECT_EQ(frame.at(visible.x, visible.y), 0xff000000u | colour);
    // Everything drawn before is in the frame too, whichever pooled buffer carries it.
    EXPECT_EQ(frame.at(320, 10), 0xff0000ffu);
    EXPECT_EQ(frame.at(620, 20), 0xff10ff20u);
    colour += 0x000101;
  }
}

TEST_F(X11CaptureTest, RectangleOutsideTheRootFailsToStart) {
  const Rect captured{600, 0, 100, 100};
  X11FrameSource source({server_->display(), captured}, configurationFor(captured));
  FrameLog log;
  const std::optional<std::string> error = source.start(log.frameHandler(), log.errorHandler());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("BadMatch"), std::string::npos);
}

TEST_F(X11CaptureTest, OutputSizeOtherThanTheRectangleFailsToStart) {
  FrameSourceConfiguration configuration = configurationFor({0, 0, 320, 240});
  X11FrameSource source({server_->display(), {0, 0, 640, 480}}, configuration);
  FrameLog log;
  EXPECT_TRUE(source.start(log.frameHandler(), log.errorHandler()).has_value());
}

TEST_F(X11CaptureTest, ServerGoneMidCaptureReportsOneError) {
  const Rect captured{0, 0, 640, 480};
  X11FrameSource source({server_->display(), captured}, configurationFor(captured));
  FrameLog log;
  ASSERT_EQ(source.start(log.frameHandler(), log.errorHandler()), std::nullopt);
  ASSERT_TRUE(log.waitForFrames(1));
  client_.reset();
  ASSERT_EQ(kill(server_->pid(), SIGKILL), 0);
  ASSERT_TRUE(log.waitForError());
  source.stop();
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.errors().front().kind, StreamErrorKind::serverLost);
}

TEST_F(X11CaptureTest, ShownCursorIsDrawnWhereThePointerIsAndFollowsIt) {
  client_->fill(0, 0, 640, 480, 0x000000);
  client_->defineRootCursor(68);  // left_ptr: a white arrow with a black outline
  client_->fakeMotion(100, 100);
  const Rect captured{0, 0, 640, 480};
  X11FrameSource source({server_->display(), captured}, configurationFor(captured, true));
  FrameLog log;
  ASSERT_EQ(source.start(log.frameHandler(), log.errorHandler()), std::nullopt);
  ASSERT_TRUE(log.waitForFrames(1));
  auto brightNear = [](const SeenFrame& frame, int x, int y) {
    for (int dy = 0; dy < 16; ++dy)
      for (int dx = 0; dx < 16; ++dx)
        if ((frame.at(x + dx, y + dy) & 0xffffffu) == 0xffffffu) return true;
    return false;
  };
  EXPECT_TRUE(brightNear(log.frames()[0], 92, 92));
  std::size_t next = log.frames().size();
  client_->fakeMotion(400, 300);
  // The move draws nothing on the screen, yet the next picture has the cursor at its new place only.
  for (;; ++next) {
    ASSERT_TRUE(log.waitForFrames(next + 1));
    const SeenFrame frame = log.frames()[next];
    if (frame.status != FrameStatus::complete) continue;
    EXPECT_TRUE(brightNear(frame, 392, 292));
    EXPECT_FALSE(brightNear(frame, 92, 92));
    break;
  }
}

}  // namespace
}  // namespace qv::capture
