// A session's capture over a loopback receiver: the packets each path sends, in order, the watchdogs in
// virtual time, a restart on the same connection and the pointer drawn by the receiver.
#include <QSignalSpy>
#include <algorithm>

#include "sender/session/session_capture_services_live.h"
#include "sender/display/server_display_services.h"
#include "sender/shell/x11_capture_platform.h"
#include "platform/capture/capture_synthetic.h"
#include "platform/capture/cursor_x11.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"
#include "platform/display/memory_display_server.h"
#include "tests/platform/capture/x_drawing_client.h"
#include "tests/sender/link/support/session_fixture.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace session_test;

constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kSessionAck = 0x12;
constexpr std::uint8_t kParameterSets = 0x20;
constexpr std::uint8_t kAccessUnit = 0x21;
constexpr std::uint8_t kRawFrame = 0x22;
constexpr std::uint8_t kTileFrame = 0x24;
constexpr std::uint8_t kCursorState = 0x32;
constexpr std::uint8_t kCursorImage = 0x39;
constexpr std::uint8_t kTeardown = 0x31;

std::string profile(bool raw) {
  return std::string("{\"receiverName\":\"Studio\",\"panelWidth\":320,\"panelHeight\":180,\"modeWidth\":320,"
                     "\"modeHeight\":180,\"refreshRate\":60,\"hiDPI\":false,\"captureWidth\":320,\"captureHeight\":180") +
         (raw ? ",\"supportsRawNV12\":true}" : "}");
}

class FakeCursorSource final : public qv::capture::CursorSource {
 public:
  std::optional<std::string> start(PositionHandler, ImageHandler, ErrorHandler) override { return std::nullopt; }
  void stop() override {}
  std::optional<qv::capture::PointerPosition> pointerPosition() override { return *position; }
  std::optional<qv::capture::CursorImage> cursorImage() override { return *image; }
  std::shared_ptr<std::optional<qv::capture::PointerPosition>> position =
      std::make_shared<std::optional<qv::capture::PointerPosition>>();
  std::shared_ptr<std::optional<qv::capture::CursorImage>> image =
      std::make_shared<std::optional<qv::capture::CursorImage>>();
};

class SessionCaptureTest : public SessionFixture {
 protected:
  SessionCaptureTest() : displays_(qv::display::Size{4096, 4096}), probe_([](std::uint32_t codec, int, int) {
                           return codec == kKXCodecTypeH264;
                         }) {
    displays_.addPhysicalDisplay("main", qv::display::Rect{{0, 0}, {320, 180}}, true);
    capturePlatform_.makeFrameSource = [this](const qv::capture::Rect&,
                                              const qv::capture::FrameSourceConfiguration& configuration) {
      auto source = std::make_unique<qv::capture::SyntheticFrameSource>(
          configuration, qv::capture::SyntheticFrameSource::Pacing::manual);
      source_ = source.get();
      sourcesMade_ += 1;
      return source;
    };
    capturePlatform_.makeCursorSource = [this] {
      auto source = std::make_unique<FakeCursorSource>();
      source->position = position_;
      source->image = image_;
      return source;
    };
    capturePlatform_.encoderProbe = &probe_;
    capturePlatform_.createEncoder = &qv::codec::createVideoEncoder;
    capturePlatform_.convertToNV12 = kxX11CapturePlatform().convertToNV12;
    capturePlatform_.environmentVariable = [this](const char*) { return rawVariable_; };
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      if (!modeMemory_) {
        modeMemory_ = std::make_unique<KXVirtualDisplayModeMemory>(displays_, *defaults_, immediately);
      }
      return std::make_unique<KXServerDisplayServices>(displays_, *modeMemory_, [](double) {}, immediately);
    };
    makeCapture_ = [](KXDisplaySenderSession& session) { return kxSessionCaptureServices(session); };
  }
  // The session's display facet refers to the display server and the mode memory: it goes first.
  ~SessionCaptureTest() override { session_.reset(); }
  static void immediately(std::function<void()> task) { task(); }

  // A linked session that captures on the receiver's profile.
  KXDisplaySenderSession& startStreaming(bool raw = false) {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    session.setCapturePreset(KXDisplayCapturePreset::standard1080p);
    session.setHardwareCursorOverlay(false);
    connectAndEstablish(receiver_);
    receiver_.sendSealed(kDisplayProfile, ascii(profile(raw)));
    EXPECT_TRUE(waitUntil([&] { return session.isStreaming(); }));
    return session;
  }

  // A linked session asked to mirror its main display at 1080p with the pointer drawn by the receiver.
  KXDisplaySenderSession& startMirroring() {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    session.setCapturePreset(KXDisplayCapturePreset::standard1080p);
    session.setCaptureSource(KXDisplayCaptureSource::desktopMirror);
    connectAndEstablish(receiver_);
    receiver_.sendSealed(kDisplayProfile, ascii(profile(false)));
    return session;
  }
  std::string lastCursorState() const {
    std::string last;
    for (const Frame& frame : receiver_.received()) {
      if (frame.type == kCursorState) last.assign(frame.payload.begin(), frame.payload.end());
    }
    return last;
  }

  // Emits one frame a pacer interval after the last one and waits for `count` video packets in all.
  void emitFrame() {
    frameTime_ += 100'000'000;
    scheduler_.advance(100ms);
    source_->emitFrame(frameTime_);
  }
  std::vector<std::uint8_t> videoTypes() const {
    std::vector<std::uint8_t> video;
    for (std::uint8_t type : types(receiver_.received())) {
      if (type == kSessionAck || (type >= kParameterSets && type <= kTileFrame)) video.push_back(type);
    }
    return video;
  }
  bool receivedVideo(std::size_t count) {
    return waitUntil([&] { return videoTypes().size() >= count; }, 20000ms);
  }

  LoopbackReceiver receiver_;
  qv::display::MemoryDisplayServer displays_;
  std::unique_ptr<KXVirtualDisplayModeMemory> modeMemory_;
  KXHardwareEncoderProbe probe_;
  qv::capture::SyntheticFrameSource* source_ = nullptr;
  int sourcesMade_ = 0;
  std::int64_t frameTime_ = 0;
  std::optional<std::string> rawVariable_;
  std::shared_ptr<std::optional<qv::capture::PointerPosition>> position_ =
      std::make_shared<std::optional<qv::capture::PointerPosition>>();
  std::shared_ptr<std::optional<qv::capture::CursorImage>> image_ =
      std::make_shared<std::optional<qv::capture::CursorImage>>();
};

TEST_F(SessionCaptureTest, TheFirstFrameBringsTheAckThenParameterSetsAndTheAccessUnit) {
  KXDisplaySenderSession& session = startStreaming();
  EXPECT_EQ(session.activeCodecName(), "H.264");
  EXPECT_EQ(session.statusState().kind(), KXDisplaySenderStatusState::Case::captureStartedWaitingFirstFrame);
  emitFrame();
  ASSERT_TRUE(receivedVideo(3));
  EXPECT_EQ(videoTypes(), (std::vector<std::uint8_t>{kSessionAck, kParameterSets, kAccessUnit}));
  ASSERT_TRUE(waitUntil([&] { return session.sessionAckSent(); }));
  EXPECT_EQ(session.statusState().kind(), KXDisplaySenderStatusState::Case::captureActive);

  // A restart on the same connection sends no second ack.
  session.scheduleCaptureRestart("manual restart", 0, false);
  ASSERT_TRUE(waitUntil([&] { return sourcesMade_ == 2 && session.isStreaming(); }));
  emitFrame();
  ASSERT_TRUE(receivedVideo(5));
  const std::vector<std::uint8_t> video = videoTypes();
  EXPECT_EQ(std::count(video.begin(), video.end(), kSessionAck), 1);
  EXPECT_EQ(video.back(), kAccessUnit);

  // Nothing follows the stop.
  session.stop(false, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_FALSE(session.isStreaming());
  ASSERT_TRUE(waitUntil([&] { return !receiver_.received().empty() && receiver_.received().back().type == kTeardown; }));
  const std::size_t before = receiver_.received().size();
  EXPECT_FALSE(source_ && source_->emitFrame(frameTime_ + 1'000'000'000));
  settle();
  EXPECT_EQ(receiver_.received().size(), before);
}

TEST_F(SessionCaptureTest, TheRawPathSendsNV12AfterTheAck) {
  rawVariable_ = "TRUE";
  KXDisplaySenderSession& session = startStreaming(true);
  EXPECT_EQ(session.activeCodecName(), "NV12 RAW");
  EXPECT_FALSE(session.activeCodecType());
  emitFrame();
  ASSERT_TRUE(receivedVideo(2));
  EXPECT_EQ(videoTypes(), (std::vector<std::uint8_t>{kSessionAck, kRawFrame}));
}

TEST_F(SessionCaptureTest, CrispTextOverTheBridgeSendsTiles) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.setCapturePreset(KXDisplayCapturePreset::standard1080p);
  session.setTransportKind(KXTransportKind::thunderboltBridge);
  session.setThunderboltStreamMode(KZThunderboltStreamMode::crispText444);
  connectAndEstablish(receiver_);
  receiver_.sendSealed(kDisplayProfile, ascii(profile(false)));
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); })) << session.statusText();
  EXPECT_EQ(session.activeCodecName(), "4:4:4 LZ4");
  emitFrame();
  ASSERT_TRUE(receivedVideo(2));
  EXPECT_EQ(videoTypes(), (std::vector<std::uint8_t>{kSessionAck, kTileFrame}));
}

TEST_F(SessionCaptureTest, WithoutAFirstFrameTheSessionEndsAfterFourSeconds) {
  KXDisplaySenderSession& session = startStreaming();
  scheduler_.advance(3900ms);
  EXPECT_TRUE(session.isConnected());
  scheduler_.advance(200ms);
  EXPECT_FALSE(session.isConnected());
  EXPECT_EQ(session.statusState().kind(), KXDisplaySenderStatusState::Case::noFirstFrame);
  ASSERT_TRUE(waitUntil([&] { return !receiver_.received().empty() && receiver_.received().back().type == kTeardown; }));
}

TEST_F(SessionCaptureTest, AnIdleCaptureIsRestartedByTheWatchdog) {
  KXDisplaySenderSession& session = startStreaming();
  emitFrame();
  ASSERT_TRUE(receivedVideo(3));
  ASSERT_TRUE(waitUntil([&] { return session.sessionAckSent(); }));
  // No frames and no statuses: the watchdog's 5-second ticks find the capture stalled after 8 s.
  for (int second = 0; second < 16 && sourcesMade_ < 2; ++second) {
    scheduler_.advance(1s);
    settle(10ms);
  }
  EXPECT_EQ(sourcesMade_, 2);
  EXPECT_TRUE(session.isStreaming());
  EXPECT_TRUE(session.isConnected());
}

TEST_F(SessionCaptureTest, AStopWhileTheStartWaitsStartsNothing) {
  displays_.disconnect();  // no display yet: the mirror start waits for one
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.setCapturePreset(KXDisplayCapturePreset::standard1080p);
  session.setCaptureSource(KXDisplayCaptureSource::desktopMirror);
  connectAndEstablish(receiver_);
  receiver_.sendSealed(kDisplayProfile, ascii(profile(false)));
  session.stop(false, KXDisplaySenderSession::kReasonUserStop);
  scheduler_.advance(5s);
  settle();
  EXPECT_EQ(sourcesMade_, 0);
  EXPECT_FALSE(session.isStreaming());
}

TEST_F(SessionCaptureTest, APointerMoveSendsItsPositionAndANewCursorOneImage) {
  *position_ = qv::capture::PointerPosition{160, 90};
  *image_ = qv::capture::CursorImage{2, 2, 1, 1, 1, std::vector<std::uint8_t>(16, 0xff)};
  KXDisplaySenderSession& session = startMirroring();  // the pointer's own display
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto t = types(receiver_.received());
    return std::count(t.begin(), t.end(), kCursorState) == 1 && std::count(t.begin(), t.end(), kCursorImage) == 1;
  }));
  scheduler_.advance(200ms);  // resting: nothing more
  *position_ = qv::capture::PointerPosition{320, 0};
  scheduler_.advance(20ms);
  ASSERT_TRUE(waitUntil([&] {
    const auto t = types(receiver_.received());
    return std::count(t.begin(), t.end(), kCursorState) == 2;
  }));
  std::string last;
  std::vector<Bytes> images;
  for (const Frame& frame : receiver_.received()) {
    if (frame.type == kCursorState) last.assign(frame.payload.begin(), frame.payload.end());
    if (frame.type == kCursorImage) images.push_back(frame.payload);
  }
  EXPECT_EQ(last, "{\"x\":1920,\"y\":0,\"width\":1920,\"height\":1080,\"visible\":true,\"type\":0,\"large\":false}");
  ASSERT_EQ(images.size(), 1u);
  // Header: id 1, then the PNG signature after the six numbers.
  EXPECT_EQ(images[0][3], 1);
  EXPECT_EQ(images[0][24 + 1], 'P');
}

// A 4:3 display in the 16:9 stream sits between bars: the pointer is placed on the picture, not the stream.
TEST_F(SessionCaptureTest, ThePointerOfANarrowerDisplayIsPlacedBetweenTheBars) {
  displays_.addPhysicalDisplay("square", qv::display::Rect{{320, 0}, {240, 180}}, true);
  *position_ = qv::capture::PointerPosition{320, 0};
  KXDisplaySenderSession& session = startMirroring();
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); }));
  // Six times the display is 1440 x 1080, 240 pixels in from either side.
  EXPECT_TRUE(waitUntil([&] { return lastCursorState().starts_with("{\"x\":240,\"y\":0,"); })) << lastCursorState();
  *position_ = qv::capture::PointerPosition{560, 180};
  EXPECT_TRUE(waitUntil([&] {
    scheduler_.advance(20ms);
    return lastCursorState().starts_with("{\"x\":1680,\"y\":1080,");
  })) << lastCursorState();
}

// The real pointer on an X server: a warp moves the receiver's pointer to the same place of its picture.
TEST_F(SessionCaptureTest, AWarpedPointerIsSentWhereItLands) {
  std::string error;
  const auto xvfb = qv::test::XvfbServer::start({640, 480, 24, {}}, &error);
  ASSERT_TRUE(xvfb) << error;
  qv::test::XDrawingClient pointer(xvfb->display());
  ASSERT_TRUE(pointer.ok());
  pointer.warp(100, 50);
  capturePlatform_.makeCursorSource = [display = xvfb->display()] {
    return std::make_unique<qv::capture::X11CursorSource>(display);
  };
  KXDisplaySenderSession& session = startMirroring();  // the 320 x 180 main display at the origin
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); }));
  // The 1920 x 1080 stream is six times the display.
  EXPECT_TRUE(waitUntil([&] {
    scheduler_.advance(20ms);
    return lastCursorState().starts_with("{\"x\":600,\"y\":300,");
  })) << lastCursorState();
  pointer.warp(160, 90);
  EXPECT_TRUE(waitUntil([&] {
    scheduler_.advance(20ms);
    return lastCursorState().starts_with("{\"x\":960,\"y\":540,");
  })) << lastCursorState();
}

}  // namespace
