// A streaming session whose capture stops by itself, and a session on the fallback display, over a
// loopback receiver with the display facet on an in-memory display server, in virtual time.
#include <QSignalSpy>
#include <algorithm>

#include "platform/capture/capture_synthetic.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"
#include "platform/dispatch/main_thread.h"
#include "platform/display/memory_display_server.h"
#include "platform/log/log.h"
#include "sender/display/server_display_services.h"
#include "sender/session/session_capture_services_live.h"
#include "sender/shell/wiring/x11_capture_platform.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Status = KXDisplaySenderStatusState;
using qv::capture::StreamError;
using qv::capture::StreamErrorKind;

constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kTeardown = 0x31;

constexpr const char* kSmallPanel =
    "{\"receiverName\":\"Studio\",\"panelWidth\":320,\"panelHeight\":180,\"modeWidth\":320,\"modeHeight\":180,"
    "\"refreshRate\":60,\"hiDPI\":false,\"captureWidth\":320,\"captureHeight\":180}";
// Right of the main display, this panel would need a root wider than the server allows.
constexpr const char* kPanelTooWide =
    "{\"receiverName\":\"Studio\",\"panelWidth\":8000,\"panelHeight\":2000,\"modeWidth\":4000,"
    "\"modeHeight\":1000,\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,\"captureHeight\":2880}";

// A synthetic source whose stream the test can stop with an error, as a display server would.
class InterruptibleSource final : public qv::capture::FrameSource {
 public:
  explicit InterruptibleSource(const qv::capture::FrameSourceConfiguration& configuration)
      : inner_(configuration, qv::capture::SyntheticFrameSource::Pacing::manual) {}
  std::optional<std::string> start(FrameHandler onFrame, ErrorHandler onError) override {
    onError_ = onError;
    return inner_.start(std::move(onFrame), std::move(onError));
  }
  void stop() override { inner_.stop(); }
  const qv::capture::FrameSourceConfiguration& configuration() const override { return inner_.configuration(); }
  bool emitFrame(std::int64_t timestampNs) { return inner_.emitFrame(timestampNs); }
  void fail(StreamErrorKind kind) { onError_(StreamError{kind, "stream stopped in the test"}); }

 private:
  qv::capture::SyntheticFrameSource inner_;
  ErrorHandler onError_;
};

class SessionCaptureRecoveryTest : public SessionFixture {
 protected:
  SessionCaptureRecoveryTest()
      : probe_([](std::uint32_t codec, int, int) { return codec == kKXCodecTypeH264; }) {
    mainID_ = displays_.addPhysicalDisplay("main", qv::display::Rect{{0, 0}, {320, 180}}, true);
    capturePlatform_.makeFrameSource = [this](const qv::capture::Rect& rect,
                                              const qv::capture::FrameSourceConfiguration& configuration)
        -> std::unique_ptr<qv::capture::FrameSource> {
      if (refuseSources_ > 0 || (refuseVirtualDisplays_ && rect != mainRect_)) {
        refuseSources_ = std::max(0, refuseSources_ - 1);
        return nullptr;
      }
      auto source = std::make_unique<InterruptibleSource>(configuration);
      source_ = source.get();
      sourceRects_.push_back(rect);
      return source;
    };
    capturePlatform_.encoderProbe = &probe_;
    capturePlatform_.createEncoder = &qv::codec::createVideoEncoder;
    capturePlatform_.convertToNV12 = kxX11CapturePlatform().convertToNV12;
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      return std::make_unique<KXServerDisplayServices>(displays_, modeMemory_, [](double) {}, qv::dispatch::onMain);
    };
    makeCapture_ = [](KXDisplaySenderSession& session) { return kxSessionCaptureServices(session); };
  }
  // The session's display facet refers to the display server and the mode memory: it goes first.
  ~SessionCaptureRecoveryTest() override { session_.reset(); }

  // A linked session streaming the receiver's profile, its first frame sent.
  KXDisplaySenderSession& startStreaming(const std::string& profile = kSmallPanel) {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    // The 1080p preset renders the virtual display at 1080p whatever the panel.
    session.setCapturePreset(profile == kSmallPanel ? KXDisplayCapturePreset::standard1080p
                                                    : KXDisplayCapturePreset::standard1440p);
    session.setHardwareCursorOverlay(false);
    session.setMatchRenderToStream(false);
    connectAndEstablish(receiver_);
    receiver_.sendSealed(kDisplayProfile, ascii(profile));
    EXPECT_TRUE(waitUntil([&] { return session.isStreaming(); })) << session.statusText();
    enteredStreamingAt_ = scheduler_.clock().uptimeSeconds();
    source_->emitFrame(++frameTime_);
    EXPECT_TRUE(waitUntil([&] { return session.sessionAckSent(); }, 20000ms));
    return session;
  }

  std::optional<qv::display::DisplayInfo> virtualDisplay() {
    for (const qv::display::DisplayInfo& info : displays_.displays()) {
      if (info.isVirtual) return info;
    }
    return std::nullopt;
  }

  // Virtual time up to `seconds` after streaming began, in small steps with the event loop in between.
  void advanceTo(double seconds) {
    for (;;) {
      const double left = enteredStreamingAt_ + seconds - scheduler_.clock().uptimeSeconds();
      const auto rest = std::chrono::round<qv::dispatch::Duration>(std::chrono::duration<double>(left));
      if (rest <= qv::dispatch::Duration::zero()) return;
      scheduler_.advance(std::min<qv::dispatch::Duration>(100ms, rest));
      settle(5ms);
    }
  }

  bool logged(const std::string& line) {
    const std::vector<qv::log::Entry> entries = qv::log::recent();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const qv::log::Entry& entry) { return entry.message.find(line) != std::string::npos; });
  }

  LoopbackReceiver receiver_;
  qv::display::MemoryDisplayServer displays_{qv::display::Size{8192, 4096}};
  KXVirtualDisplayModeMemory modeMemory_{displays_, *defaults_, qv::dispatch::onMain};
  KXHardwareEncoderProbe probe_;
  qv::display::DisplayID mainID_ = 0;
  InterruptibleSource* source_ = nullptr;
  std::vector<qv::capture::Rect> sourceRects_;
  int refuseSources_ = 0;
  bool refuseVirtualDisplays_ = false;  // only the main display captures
  const qv::capture::Rect mainRect_{0, 0, 320, 180};
  std::int64_t frameTime_ = 0;
  double enteredStreamingAt_ = 0;
};

TEST_F(SessionCaptureRecoveryTest, ARecoverableStopReattachesAfterPointFourSecondsAndKeepsTheLink) {
  qv::log::clearRing();
  KXDisplaySenderSession& session = startStreaming();
  const std::optional<qv::display::DisplayInfo> display = virtualDisplay();
  ASSERT_TRUE(display);
  source_->fail(StreamErrorKind::targetGone);
  ASSERT_TRUE(waitUntil([&] { return session.isRecoveringCaptureInterruption(); }));
  EXPECT_FALSE(session.isStreaming());
  EXPECT_TRUE(logged("capture: recoverable stream interruption (stream stopped in the test); keeping receiver "
                     "connection alive"));
  // A second interruption while the recovery runs changes nothing.
  session.scheduleRecoverableCaptureInterruption({StreamErrorKind::serverLost, "again"});

  advanceTo(0.399);
  EXPECT_EQ(sourceRects_.size(), 1u);
  advanceTo(0.4);
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); }));
  EXPECT_FALSE(session.isRecoveringCaptureInterruption());
  EXPECT_TRUE(logged("capture: reattached to existing virtual display id=" + std::to_string(display->id)));
  EXPECT_EQ(session.statusState().kind(), Status::Case::captureActive);
  advanceTo(3);
  EXPECT_EQ(sourceRects_.size(), 2u);
  EXPECT_EQ(sourceRects_.back(), kxCaptureRect(display->rootRect));
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
}

// The virtual display no longer captures, so the recovery ends on the main display: the display state then
// describes that display.
TEST_F(SessionCaptureRecoveryTest, ARecoveryThatEndsOnTheMainDisplayDescribesIt) {
  KXDisplaySenderSession& session = startStreaming();
  refuseVirtualDisplays_ = true;
  source_->fail(StreamErrorKind::targetGone);
  ASSERT_TRUE(waitUntil([&] { return session.isRecoveringCaptureInterruption(); }));
  advanceTo(0.4);
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); }));
  ASSERT_TRUE(session.virtualDisplayFallbackState().isActive);
  EXPECT_EQ(session.captureDisplay().displayID, mainID_);
  EXPECT_EQ(session.displayStateText(), session.describeDisplayState(mainID_));
}

TEST_F(SessionCaptureRecoveryTest, AnyOtherStopEndsTheSessionWithACaptureError) {
  KXDisplaySenderSession& session = startStreaming();
  source_->fail(StreamErrorKind::failed);
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_EQ(session.statusState().kind(), Status::Case::captureError);
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<Frame> frames = receiver_.received();
    return !frames.empty() && frames.back().type == kTeardown;
  }));
  const Frame last = receiver_.received().back();
  EXPECT_EQ(std::string(last.payload.begin(), last.payload.end()), "{\"reason\":\"sender_capture_failed\"}");
}

TEST_F(SessionCaptureRecoveryTest, AServerThatStaysGoneEndsTheSessionAfterTheLastAttempt) {
  qv::log::clearRing();
  KXDisplaySenderSession& session = startStreaming();
  displays_.disconnect();
  source_->fail(StreamErrorKind::serverLost);
  ASSERT_TRUE(waitUntil([&] { return session.isRecoveringCaptureInterruption(); }));
  advanceTo(5.199);
  EXPECT_TRUE(session.isConnected());
  EXPECT_TRUE(logged("capture: recovery attempt 3 did not find an online display yet; retrying"));
  EXPECT_FALSE(logged("capture: recovery attempt 4"));
  advanceTo(5.2);
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_TRUE(logged("capture: recoverable interruption exhausted all retries; stopping session"));
  EXPECT_EQ(session.statusState().kind(), Status::Case::captureError);
  EXPECT_EQ(session.statusState().text(KXDisplaySenderLanguage::english),
            Status::captureError("stream stopped in the test").text(KXDisplaySenderLanguage::english));
  EXPECT_EQ(sourceRects_.size(), 1u);
}

TEST_F(SessionCaptureRecoveryTest, AStopDuringTheRecoveryWaitEndsItWithNothingMore) {
  KXDisplaySenderSession& session = startStreaming();
  source_->fail(StreamErrorKind::targetGone);
  ASSERT_TRUE(waitUntil([&] { return session.isRecoveringCaptureInterruption(); }));
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  advanceTo(6);
  EXPECT_EQ(sourceRects_.size(), 1u);
  EXPECT_FALSE(virtualDisplay());
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);
  EXPECT_FALSE(session.isRecoveringCaptureInterruption());
}

TEST_F(SessionCaptureRecoveryTest, ChangingThePointerOverlayWhileStreamingRestartsTheCapture) {
  KXDisplaySenderSession& session = startStreaming();
  session.setHardwareCursorOverlay(false);  // unchanged: nothing happens
  settle();
  EXPECT_EQ(sourceRects_.size(), 1u);
  session.setLargeCursor(false);
  session.setHardwareCursorOverlay(true);
  ASSERT_TRUE(waitUntil([&] { return sourceRects_.size() == 2u && session.isStreaming(); }));
  EXPECT_TRUE(session.isConnected());
}

// The receiver's panel does not fit beside the main display, so the session streams the main display and
// every probe fails to create the virtual display: the probes keep their spacing.
TEST_F(SessionCaptureRecoveryTest, PeriodicRestoreProbesComeFiveSecondsApart) {
  KXDisplaySenderSession& session = startStreaming(kPanelTooWide);
  const KXVirtualDisplayFallbackState& fallback = session.virtualDisplayFallbackState();
  ASSERT_TRUE(fallback.isActive);
  ASSERT_TRUE(fallback.enteredAt);
  EXPECT_DOUBLE_EQ(*fallback.enteredAt, enteredStreamingAt_);
  EXPECT_EQ(session.statusState().kind(), Status::Case::screenSharingFallback);

  advanceTo(4.9);
  session.checkCaptureHealth();
  EXPECT_EQ(fallback.probeCount, 0);
  advanceTo(5);
  EXPECT_EQ(fallback.probeCount, 1);
  EXPECT_DOUBLE_EQ(*fallback.lastRestoreProbeAt, enteredStreamingAt_ + 5);
  advanceTo(7);
  source_->emitFrame(++frameTime_);  // a live capture, which the watchdog leaves alone
  advanceTo(9.9);
  session.checkCaptureHealth();
  EXPECT_EQ(fallback.probeCount, 1);
  advanceTo(10);
  EXPECT_EQ(fallback.probeCount, 2);
  EXPECT_TRUE(fallback.isActive);
  EXPECT_FALSE(virtualDisplay());
  EXPECT_TRUE(session.isStreaming());
}

TEST_F(SessionCaptureRecoveryTest, TwoNoticesHalfASecondApartScheduleOneProbe) {
  KXDisplaySenderSession& session = startStreaming(kPanelTooWide);
  const KXVirtualDisplayFallbackState& fallback = session.virtualDisplayFallbackState();
  ASSERT_NE(displays_.addPhysicalDisplay("left", qv::display::Rect{{320, 0}, {100, 100}}, false), 0u);
  ASSERT_TRUE(waitUntil([&] { return session.isRestoringVirtualDisplayFromFallback(); }));
  advanceTo(0.5);
  ASSERT_NE(displays_.addPhysicalDisplay("right", qv::display::Rect{{420, 0}, {100, 100}}, false), 0u);
  settle();
  advanceTo(0.999);
  EXPECT_EQ(fallback.probeCount, 0);
  advanceTo(1.0);
  EXPECT_EQ(fallback.probeCount, 1);
  advanceTo(4);
  EXPECT_EQ(fallback.probeCount, 1);
  EXPECT_FALSE(session.isRestoringVirtualDisplayFromFallback());
}

// The first capture of the virtual display fails, so the session starts on the main display; a probe can
// then create the virtual display and go back to it.
TEST_F(SessionCaptureRecoveryTest, AProbeReturnsToANewVirtualDisplay) {
  refuseSources_ = 1;
  KXDisplaySenderSession& session = startStreaming();
  ASSERT_TRUE(session.virtualDisplayFallbackState().isActive);
  EXPECT_FALSE(virtualDisplay());
  EXPECT_EQ(session.captureDisplay().displayID, mainID_);

  advanceTo(5);
  ASSERT_TRUE(waitUntil([&] { return virtualDisplay() && session.isStreaming(); }));
  EXPECT_FALSE(session.virtualDisplayFallbackState().isActive);
  EXPECT_EQ(session.captureDisplay().displayID, virtualDisplay()->id);
  EXPECT_EQ(sourceRects_.back(), kxCaptureRect(virtualDisplay()->rootRect));
  EXPECT_EQ(session.statusState().kind(), Status::Case::captureActive);
  EXPECT_FALSE(session.isRestoringVirtualDisplayFromFallback());
}

// Only the main display captures. The display the bring-up made and removed reports a reconfiguration,
// whose probe 1.0 s later fails the same way.
TEST_F(SessionCaptureRecoveryTest, AProbeWhoseDisplayDoesNotCaptureGoesBackToTheFallbackWithFreshTimes) {
  qv::log::clearRing();
  refuseVirtualDisplays_ = true;
  KXDisplaySenderSession& session = startStreaming();
  ASSERT_TRUE(session.virtualDisplayFallbackState().isActive);

  advanceTo(1);
  ASSERT_TRUE(waitUntil([&] {
    return logged("capture: virtual display restore probe failed; staying in Screen Sharing fallback display " +
                  std::to_string(mainID_));
  }));
  const KXVirtualDisplayFallbackState& fallback = session.virtualDisplayFallbackState();
  EXPECT_TRUE(fallback.isActive);
  EXPECT_NEAR(*fallback.enteredAt, enteredStreamingAt_ + 1, 1e-6);
  EXPECT_NEAR(*fallback.lastRestoreProbeAt, enteredStreamingAt_ + 1, 1e-6);
  EXPECT_EQ(fallback.probeCount, 0);
  EXPECT_FALSE(virtualDisplay());
  EXPECT_TRUE(session.isStreaming());
  EXPECT_EQ(session.statusState().kind(), Status::Case::screenSharingFallback);

  // That probe's own display sets off no probe: the next is the periodic one, 5 s after it (the capture it
  // restarted runs its own watchdog ticks).
  advanceTo(5.9);
  EXPECT_NEAR(*fallback.enteredAt, enteredStreamingAt_ + 1, 1e-6);
  EXPECT_FALSE(session.isRestoringVirtualDisplayFromFallback());
  advanceTo(6);
  ASSERT_TRUE(waitUntil([&] { return std::abs(*fallback.enteredAt - (enteredStreamingAt_ + 6)) < 1e-6; }));
}

TEST_F(SessionCaptureRecoveryTest, AStopWhileAProbeWaitsLeavesNoDisplayCreated) {
  refuseSources_ = 1;
  KXDisplaySenderSession& session = startStreaming();
  ASSERT_TRUE(session.virtualDisplayFallbackState().isActive);
  ASSERT_NE(displays_.addPhysicalDisplay("left", qv::display::Rect{{320, 0}, {100, 100}}, false), 0u);
  ASSERT_TRUE(waitUntil([&] { return session.isRestoringVirtualDisplayFromFallback(); }));
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  advanceTo(3);
  EXPECT_FALSE(virtualDisplay());
  EXPECT_FALSE(session.isRestoringVirtualDisplayFromFallback());
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);
}

// The first-frame timeout names HEVC only when HEVC runs, whatever the preset.
TEST_F(SessionCaptureRecoveryTest, TheFirstFrameTimeoutNamesTheCodecThatRuns) {
  const struct {
    bool encodesHEVC;
    Status::Case expected;
  } cases[] = {{false, Status::Case::noFirstFrame}, {true, Status::Case::hevcNoFrames}};
  for (const auto& c : cases) {
    KXHardwareEncoderProbe probe(
        [&](std::uint32_t codec, int, int) { return codec == kKXCodecTypeH264 || c.encodesHEVC; });
    capturePlatform_.encoderProbe = &probe;
    LoopbackReceiver receiver;  // a fresh one, so that the waits see this connection only
    KXDisplaySenderSession& session = makeLinkedSession(receiver);
    session.setCapturePreset(KXDisplayCapturePreset::retina4k60);
    session.setHardwareCursorOverlay(false);
    session.setMatchRenderToStream(false);
    connectAndEstablish(receiver);
    std::string profile = kSmallPanel;
    profile.insert(profile.size() - 1, ",\"supportsHEVCDecode\":true");
    receiver.sendSealed(kDisplayProfile, ascii(profile));
    ASSERT_TRUE(waitUntil([&] { return session.isStreaming(); })) << session.statusText();
    EXPECT_EQ(session.activeCodecType(), c.encodesHEVC ? kKXCodecTypeHEVC : kKXCodecTypeH264);
    advance(4100ms, 100ms);
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(session.statusState().kind(), c.expected) << c.encodesHEVC;
    session_.reset();
  }
}

QCoro::Task<> lookUpFallbackDisplay(KXDisplaySenderSession& session, std::optional<qv::display::DisplayInfo>& found,
                                    bool& done) {
  found = co_await session.resolveFallbackMainCaptureDisplay(session.captureRestartGeneration());
  done = true;
}

TEST_F(SessionCaptureRecoveryTest, TheFallbackLookupAsksFifteenTimesForAShareableDisplay) {
  KXDisplaySenderSession& session = startStreaming();
  std::optional<qv::display::DisplayInfo> found;
  bool done = false;
  lookUpFallbackDisplay(session, found, done);
  ASSERT_TRUE(done);
  EXPECT_EQ(found->id, mainID_);

  displays_.disconnect();
  done = false;
  lookUpFallbackDisplay(session, found, done);
  // Fifteen queries with 0.1 s between them.
  advanceTo(1.399);
  EXPECT_FALSE(done);
  advanceTo(1.4);
  ASSERT_TRUE(done);
  EXPECT_FALSE(found);
}

}  // namespace
