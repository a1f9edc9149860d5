#include "platform/capture/cursor_x11.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/capture/cursor_png.h"
#include "png_decode.h"
#include "tests/support/xvfb_server.h"
#include "x_drawing_client.h"

namespace qv::capture {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

class CursorLog {
 public:
  CursorSource::PositionHandler positionHandler() {
    return [this](const PointerPosition& position) {
      std::lock_guard lock(mutex_);
      positions_.push_back(position);
      changed_.notify_all();
    };
  }
  CursorSource::ImageHandler imageHandler() {
    return [this](const CursorImage& image) {
      std::lock_guard lock(mutex_);
      images_.push_back(image);
      changed_.notify_all();
    };
  }
  CursorSource::ErrorHandler errorHandler() {
    return [this](const std::string&) {
      std::lock_guard lock(mutex_);
      ++errors_;
      changed_.notify_all();
    };
  }
  bool waitForPosition(const PointerPosition& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return !positions_.empty() && positions_.back() == wanted; });
  }
  std::optional<CursorImage> waitForImage() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kPatience, [&] { return !images_.empty(); })) return std::nullopt;
    return images_.back();
  }
  bool waitForError() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return errors_ > 0; });
  }
  int errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PointerPosition> positions_;
  std::vector<CursorImage> images_;
  int errors_ = 0;
};

class X11CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = qv::test::XvfbServer::start({640, 480, 24, {}}, &error);
    ASSERT_NE(server_, nullptr) << error;
    client_ = std::make_unique<qv::test::XDrawingClient>(server_->display());
    ASSERT_TRUE(client_->ok());
    source_ = std::make_unique<X11CursorSource>(server_->display());
    ASSERT_EQ(source_->start(log_.positionHandler(), log_.imageHandler(), log_.errorHandler()), std::nullopt);
  }
  void TearDown() override {
    if (source_) source_->stop();
  }

  std::unique_ptr<qv::test::XvfbServer> server_;
  std::unique_ptr<qv::test::XDrawingClient> client_;
  CursorLog log_;
  std::unique_ptr<X11CursorSource> source_;
};

TEST_F(X11CursorTest, CursorChangeGivesANewImageThatEncodesToADecodablePng) {
  const std::uint32_t serialBefore = source_->cursorImage() ? source_->cursorImage()->serial : 0;
  client_->defineRootCursor(68);  // left_ptr
  const std::optional<CursorImage> image = log_.waitForImage();
  ASSERT_TRUE(image.has_value());
  EXPECT_NE(image->serial, serialBefore);
  EXPECT_GT(image->width, 4);
  EXPECT_GT(image->height, 4);
  EXPECT_EQ(source_->cursorImage()->serial, image->serial);
  const CursorPng png = encodeCursorPng(*image);
  ASSERT_TRUE(png.error.empty()) << png.error;
  const auto decoded = qv::test::decodePng(png.bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, image->width);
  EXPECT_EQ(decoded->height, image->height);
  EXPECT_EQ(decoded->rgba, image->rgba);
}

TEST_F(X11CursorTest, DeviceMotionIsReportedAndAWarpIsSeenWhenAsked) {
  client_->fakeMotion(123, 77);
  EXPECT_TRUE(log_.waitForPosition({123, 77}));
  client_->warp(300, 200);
  EXPECT_EQ(source_->pointerPosition(), (PointerPosition{300, 200}));
}

TEST_F(X11CursorTest, ServerGoneGivesOneError) {
  client_.reset();
  ASSERT_EQ(kill(server_->pid(), SIGKILL), 0);
  ASSERT_TRUE(log_.waitForError());
  source_->stop();
  EXPECT_EQ(log_.errors(), 1);
  EXPECT_EQ(source_->pointerPosition(), std::nullopt);
}

}  // namespace
}  // namespace qv::capture
