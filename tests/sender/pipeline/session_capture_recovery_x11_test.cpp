// A session streaming a virtual display on a private Xvfb whose monitor is removed under the stream: the
// recovery makes a new display and the stream goes on over the same link.
#include <algorithm>
#include <cstdlib>

#include "platform/capture/capture_x11.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/display/server_display_services.h"
#include "sender/session/session_capture_services_live.h"
#include "sender/shell/x11_capture_platform.h"
#include "tests/platform/display/display_backends.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;

constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kAccessUnit = 0x21;
constexpr const char* kProfile =
    "{\"receiverName\":\"Studio\",\"panelWidth\":640,\"panelHeight\":360,\"modeWidth\":640,\"modeHeight\":360,"
    "\"refreshRate\":60,\"hiDPI\":false,\"captureWidth\":640,\"captureHeight\":360}";

class SessionCaptureRecoveryX11Test : public SessionFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend_.start(&error)) << error;
    modeMemory_ = std::make_unique<KXVirtualDisplayModeMemory>(backend_.server(), *defaults_, qv::dispatch::onMain);
    capturePlatform_.makeFrameSource = [this](const qv::capture::Rect& rect,
                                              const qv::capture::FrameSourceConfiguration& configuration) {
      return std::make_unique<qv::capture::X11FrameSource>(qv::capture::X11CaptureTarget{backend_.display(), rect},
                                                           configuration);
    };
    capturePlatform_.encoderProbe = &probe_;
    capturePlatform_.createEncoder = &qv::codec::createVideoEncoder;
    capturePlatform_.convertToNV12 = kxX11CapturePlatform().convertToNV12;
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      return std::make_unique<KXServerDisplayServices>(backend_.server(), *modeMemory_, [](double) {},
                                                       qv::dispatch::onMain);
    };
    makeCapture_ = [](KXDisplaySenderSession& session) { return kxSessionCaptureServices(session); };
  }
  // The session's facets refer to the display server and the mode memory: it goes first.
  void TearDown() override { session_.reset(); }

  int accessUnits() const {
    const std::vector<Frame> frames = receiver_.received();
    return static_cast<int>(
        std::count_if(frames.begin(), frames.end(), [](const Frame& frame) { return frame.type == kAccessUnit; }));
  }
  bool logged(const std::string& line) {
    const std::vector<qv::log::Entry> entries = qv::log::recent();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const qv::log::Entry& entry) { return entry.message.find(line) != std::string::npos; });
  }

  qv::display::test::X11Backend backend_;
  std::unique_ptr<KXVirtualDisplayModeMemory> modeMemory_;
  KXHardwareEncoderProbe probe_{[](std::uint32_t codec, int, int) { return codec == kKXCodecTypeH264; }};
  LoopbackReceiver receiver_;
};

TEST_F(SessionCaptureRecoveryX11Test, ARemovedMonitorIsRecreatedAndTheStreamGoesOn) {
  qv::log::clearRing();
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.setCapturePreset(KXDisplayCapturePreset::standard1080p);
  session.setHardwareCursorOverlay(false);
  session.setMatchRenderToStream(false);
  connectAndEstablish(receiver_);
  receiver_.sendSealed(kDisplayProfile, ascii(kProfile));
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming() && session.sessionAckSent(); }, 30000ms))
      << session.statusText();
  ASSERT_TRUE(waitUntil([&] { return accessUnits() > 0; }, 20000ms));

  const std::uint32_t firstID = session.captureDisplay().displayID;
  const std::optional<qv::display::DisplayInfo> first = backend_.server().display(firstID);
  ASSERT_TRUE(first && first->isVirtual);
  // The session's monitor is the one that is not the main display.
  const std::string removal = "DISPLAY=" + backend_.display() +
                              " timeout 10 sh -c 'xrandr --delmonitor $(xrandr --listmonitors | grep -o \"QV-[^ ]*\" | head -1)'";
  ASSERT_EQ(std::system(removal.c_str()), 0);
  ASSERT_TRUE(waitUntil([&] { return session.isRecoveringCaptureInterruption(); }, 20000ms));
  EXPECT_TRUE(logged("capture: recoverable stream interruption (captured display " + std::to_string(firstID) +
                     " was removed); keeping receiver connection alive"));
  const int before = accessUnits();

  advance(400ms, 100ms);
  ASSERT_TRUE(waitUntil([&] { return session.isStreaming() && !session.isRecoveringCaptureInterruption(); },
                        30000ms));
  const std::uint32_t secondID = session.captureDisplay().displayID;
  EXPECT_NE(secondID, firstID);
  EXPECT_TRUE(logged("capture: recreated virtual display id=" + std::to_string(secondID) + " on attempt 1"));
  const std::optional<qv::display::DisplayInfo> second = backend_.server().display(secondID);
  ASSERT_TRUE(second && second->isVirtual);
  ASSERT_TRUE(waitUntil([&] { return accessUnits() > before; }, 20000ms));
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(receiver_.acceptedConnections(), 1);

  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  advance(200ms, 100ms);
}

}  // namespace
