// Picture settings on a session: what an idle change does, the summary's codec, the crisp-text pair, the
// direct-cable adoption, and the link restart of a change on a live link in virtual time.
#include <algorithm>

#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Preset = KXDisplayCapturePreset;
using Source = KXDisplayCaptureSource;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kTeardown = 0x31;

class SessionPictureChangeTest : public SessionFixture {
 protected:
  int teardownsWith(const std::string& reason) const {
    const std::string payload = "{\"reason\":\"" + reason + "\"}";
    const std::vector<Frame> frames = receiver_.received();
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const Frame& frame) {
      return frame.type == kTeardown && std::string(frame.payload.begin(), frame.payload.end()) == payload;
    }));
  }

  KXDisplaySenderSession& connectedSession() {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    session.setCapturePreset(Preset::standard1440p);
    session.setCaptureSource(Source::extendedDesktop);
    connectAndEstablish(receiver_);
    return session;
  }

  LoopbackReceiver receiver_;
};

TEST_F(SessionPictureChangeTest, AnIdleChangeAppliesAtOnceWithTheExtendedDesktopRule) {
  KXDisplaySenderSession& session = makeSession();
  session.setMatchRenderToStream(false);
  session.setDisplaySettingsAreDefaults(true);
  // No arguments still applies the rule of an extended desktop.
  session.changePicture(std::nullopt, std::nullopt);
  EXPECT_TRUE(session.matchRenderToStream());
  EXPECT_FALSE(session.displaySettingsAreDefaults());

  session.changePicture(Preset::smooth1080p60, std::nullopt);
  EXPECT_EQ(session.capturePreset(), Preset::smooth1080p60);
  EXPECT_FALSE(session.matchRenderToStream());

  // A mirror keeps its own choice.
  session.changePicture(Preset::retina4k60, Source::desktopMirror);
  EXPECT_EQ(session.captureSource(), Source::desktopMirror);
  EXPECT_FALSE(session.matchRenderToStream());
  EXPECT_FALSE(session.pendingPictureChange());
}

TEST_F(SessionPictureChangeTest, TheSummaryNamesTheCodecThatWouldRun) {
  KXHardwareEncoderProbe both([](std::uint32_t, int, int) { return true; });
  capturePlatform_.encoderProbe = &both;
  KXDisplaySenderSession& session = makeSession();
  // HEVC needs a receiver known to decode it; this one is not known yet, so H.264 runs at any preset.
  session.setCapturePreset(Preset::crisp2160p60);
  EXPECT_NE(session.streamResolutionText().find("· H.264"), std::string::npos) << session.streamResolutionText();

  KXHardwareEncoderProbe hevcOnly([](std::uint32_t codec, int, int) { return codec == kKXCodecTypeHEVC; });
  capturePlatform_.encoderProbe = &hevcOnly;
  KXDisplaySenderSession& other = makeSession();
  other.setCodecPreference(KXDisplayCodecPreference::h264);
  other.setCapturePreset(Preset::crisp2160p60);
  // No usable codec at all: the preset's own codec is all there is to say.
  EXPECT_NE(other.streamResolutionText().find("· HEVC"), std::string::npos) << other.streamResolutionText();
}

TEST_F(SessionPictureChangeTest, CrispTextAndTheStreamModeStayInStep) {
  KXDisplaySenderSession& session = makeSession();
  session.setCrispTextMode(true);
  EXPECT_EQ(session.thunderboltStreamMode(), KZThunderboltStreamMode::crispText444);
  session.setThunderboltStreamMode(KZThunderboltStreamMode::standard);
  EXPECT_FALSE(session.crispTextMode());

  session.setThunderboltStreamMode(KZThunderboltStreamMode::rawNV12Direct);
  session.setCrispTextMode(false);
  EXPECT_EQ(session.thunderboltStreamMode(), KZThunderboltStreamMode::rawNV12Direct);
  session.setCrispTextMode(true);
  EXPECT_EQ(session.thunderboltStreamMode(), KZThunderboltStreamMode::crispText444);
  session.setCrispTextMode(false);
  EXPECT_EQ(session.thunderboltStreamMode(), KZThunderboltStreamMode::standard);
}

TEST_F(SessionPictureChangeTest, ADirectCableSessionAdoptsThePresetForItsPanel) {
  const struct {
    int width, height;
    Preset expected;
  } cases[] = {
      {4096, 2304, Preset::retina4k60},   {4097, 2304, Preset::retina4_5k60}, {4480, 2520, Preset::retina4_5k60},
      {5120, 2880, Preset::retina4k60},   {3840, 2160, Preset::retina4k60},   {4096, 2305, Preset::retina4_5k60},
  };
  KXDisplaySenderSession& session = makeSession();
  session.setTransportKind(KXTransportKind::thunderboltBridge);
  session.setLocalInterfaceIP("169.254.1.1");
  session.setReceiverIP("169.254.1.2");
  session.setCaptureSource(Source::desktopMirror);
  session.setMatchRenderToStream(false);
  session.setDisplaySettingsAreDefaults(true);
  for (const auto& c : cases) {
    session.adoptDirectCableSettingsIfUnconfigured(c.width, c.height);
    EXPECT_EQ(session.capturePreset(), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(session.captureSource(), Source::extendedDesktop);
    EXPECT_TRUE(session.matchRenderToStream());
    EXPECT_TRUE(session.displaySettingsAreDefaults());
  }

  // Settings the user touched stay.
  session.setCapturePreset(Preset::standard1080p);
  session.adoptDirectCableSettingsIfUnconfigured(5120, 2880);
  EXPECT_EQ(session.capturePreset(), Preset::standard1080p);
  // So do the settings of a session on another path.
  KXDisplaySenderSession& wireless = makeSession();
  wireless.setTransportKind(KXTransportKind::networkLink);
  wireless.setLocalInterfaceIP("192.168.1.2");
  wireless.setReceiverIP("192.168.1.3");
  wireless.adoptDirectCableSettingsIfUnconfigured(5120, 2880);
  EXPECT_EQ(wireless.capturePreset(), Preset::standard1440p);
}

TEST_F(SessionPictureChangeTest, TwoQuickChangesGiveOneStopAndOneReconnectThatAppliesBoth) {
  KXDisplaySenderSession& session = connectedSession();
  session.changePicture(Preset::retina4k60, std::nullopt);
  session.changePicture(std::nullopt, Source::desktopMirror);
  EXPECT_EQ(session.pendingPictureChange(), (KXPendingPictureChange{Preset::retina4k60, Source::desktopMirror}));
  EXPECT_FALSE(session.isConnected());
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);

  // The teardown's completion applies the change; the dial follows 0.7 s later.
  ASSERT_TRUE(waitUntil([&] { return !session.pendingPictureChange(); }));
  EXPECT_EQ(session.capturePreset(), Preset::retina4k60);
  EXPECT_EQ(session.captureSource(), Source::desktopMirror);
  // The teardown is complete once written; the receiver's thread reads it in its own time.
  EXPECT_TRUE(waitUntil([&] { return teardownsWith(KXDisplaySenderSession::kReasonPictureChange) == 1; }, 30000ms));
  scheduler_.advance(699ms);
  settle();
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
  scheduler_.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return receiver_.acceptedConnections() == 2; }));
  // The 3 s fallback of the same change finds it done.
  advance(3s);
  EXPECT_EQ(receiver_.acceptedConnections(), 2);
}

TEST_F(SessionPictureChangeTest, ATeardownThatNeverCompletesStillReconnectsAfterThreePointSevenSeconds) {
  KXDisplaySenderSession& session = connectedSession();
  session.changePicture(Preset::smooth1440p60, std::nullopt);
  // Virtual time only: the teardown's completion, which comes through the event loop, never arrives first.
  scheduler_.advance(2999ms);
  EXPECT_TRUE(session.pendingPictureChange());
  scheduler_.advance(1ms);
  EXPECT_FALSE(session.pendingPictureChange());
  EXPECT_EQ(session.capturePreset(), Preset::smooth1440p60);
  scheduler_.advance(699ms);
  EXPECT_FALSE(session.isDialing());
  scheduler_.advance(1ms);
  EXPECT_TRUE(session.isDialing());
  ASSERT_TRUE(waitUntil([&] { return receiver_.acceptedConnections() == 2; }));
}

TEST_F(SessionPictureChangeTest, AUserStopWhilePendingAppliesTheChangeWithoutReconnecting) {
  KXDisplaySenderSession& session = connectedSession();
  session.changePicture(Preset::retina4k60, Source::desktopMirror);
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_FALSE(session.pendingPictureChange());
  EXPECT_EQ(session.capturePreset(), Preset::retina4k60);
  EXPECT_EQ(session.captureSource(), Source::desktopMirror);
  advance(5s);
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
  EXPECT_FALSE(session.isDialing());
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);
}

}  // namespace
