// The own desktop during a session: who may switch, what the sender is told, the toggle debounce, the
// minimised window and a permission prompt.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/camera/camera.h"
#include "receiver/desktop/view_message.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/input_bridge.h"
#include "receiver_harness.h"
#include "session_steps.h"
#include "tests/support/fake_media_access.h"

namespace {

using qvtest::app_texts;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

constexpr std::uint8_t kView = 0x3D;
const std::string kOwn = R"({"view":"ownDesktop"})";
const std::string kSender = R"({"view":"sender"})";

class OwnDesktop : public ::testing::Test {
 protected:
  kx_receiver_context& ctx() { return r.ctx(); }
  std::vector<std::string> views(std::size_t expected) { return app_texts(r, sender, kView, expected); }

  ReceiverHarness r;
  SenderPeer sender;
};

TEST_F(OwnDesktop, TheSendersRequestBeforeItsHelloChangesNothing) {
  ASSERT_EQ(kx_sec_store_trust_peer(&ctx().sec.store, sender.public_key()), 0);
  ASSERT_TRUE(r.handshake(sender, false));
  r.send(sender.seal(kView, kOwn));
  EXPECT_EQ(views(1), std::vector<std::string>{kSender});
  EXPECT_FALSE(ctx().desktop.shown);
}

TEST_F(OwnDesktop, TheSenderSwitchesAndIsAnsweredWithTheViewShown) {
  ASSERT_TRUE(qvtest::start_session(r, sender));
  r.send(sender.seal(kView, kOwn));
  EXPECT_EQ(views(2), (std::vector<std::string>{kOwn, kOwn}));  // the switch, then the answer
  EXPECT_TRUE(ctx().desktop.shown);
  r.send(sender.seal(kView, std::string(R"({"view":"somewhere"})")));
  EXPECT_EQ(views(1), std::vector<std::string>{kOwn});
  r.send(sender.seal(kView, kSender));
  EXPECT_EQ(views(2), (std::vector<std::string>{kSender, kSender}));
}

TEST_F(OwnDesktop, TwoTogglesWithin350MsToggleOnce) {
  ASSERT_TRUE(qvtest::start_session(r, sender));
  kx_desktop_view_key_pressed(&ctx(), "input-tap");
  r.now() += 200;
  kx_desktop_view_key_pressed(&ctx(), "input-tap");
  EXPECT_EQ(views(1), std::vector<std::string>{kOwn});
  r.now() += 350;
  kx_desktop_view_key_pressed(&ctx(), "input-tap");
  EXPECT_EQ(views(1), std::vector<std::string>{kSender});
}

TEST_F(OwnDesktop, MinimisingTheWindowShowsTheOwnDesktop) {
  ASSERT_TRUE(qvtest::start_session(r, sender));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  kx_desktop_view_window_event(&ctx(), e);
  EXPECT_EQ(views(1), std::vector<std::string>{kOwn});
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  kx_desktop_view_window_event(&ctx(), e);
  EXPECT_EQ(views(1), std::vector<std::string>{kSender});
}

TEST_F(OwnDesktop, ACameraPromptShowsTheOwnDesktopUntilItIsAnswered) {
  qv::privacy::FakeMediaAccess media;
  ctx().desktop.media = &media;
  ASSERT_TRUE(qvtest::start_session(r, sender));
  r.send(sender.seal(0x3B, std::string(R"({"active":true})")));  // the sender asks for the undecided camera
  EXPECT_EQ(views(1), std::vector<std::string>{R"({"view":"ownDesktop","reason":"cameraPrompt"})"});
  r.now() += 250;
  EXPECT_TRUE(views(0).empty());  // still undetermined
  media.set(qv::privacy::MediaKind::camera, qv::privacy::MediaAuthorization::granted);
  r.now() += 250;
  EXPECT_EQ(views(1), std::vector<std::string>{kSender});
  r.send(sender.seal(0x3B, std::string(R"({"active":false})")));
  ASSERT_TRUE(r.pump_until([this] { return !kx_camera_capture_is_active(ctx().camera.capture); }));
  kx_camera_capture_settle(ctx().camera.capture);
}

TEST_F(OwnDesktop, APromptWaitEndsAfterTwoMinutes) {
  qv::privacy::FakeMediaAccess media;
  ctx().desktop.media = &media;
  ASSERT_TRUE(qvtest::start_session(r, sender));
  kx_desktop_view_show_for_prompt(&ctx(), KX_OWN_DESKTOP_REASON_MICROPHONE);
  EXPECT_EQ(views(1), std::vector<std::string>{R"({"view":"ownDesktop","reason":"microphonePrompt"})"});
  // The sender's heartbeats keep the session alive meanwhile.
  for (int i = 0; i < 23; ++i) {
    r.now() += 5000;
    r.send(sender.seal(0x30, std::string("{}")));
    ASSERT_TRUE(views(0).empty());
  }
  r.now() += 4999;
  r.send(sender.seal(0x30, std::string("{}")));
  EXPECT_TRUE(views(0).empty());
  r.now() += 250;
  EXPECT_EQ(views(1), std::vector<std::string>{kSender});
}

TEST_F(OwnDesktop, ASessionEndingOnTheOwnDesktopLeavesIt) {
  ASSERT_TRUE(qvtest::start_session(r, sender));
  kx_desktop_view_set(&ctx(), 1, "test");
  ASSERT_TRUE(ctx().desktop.shown);
  r.send(sender.seal(0x31, std::string(R"({"reason":"sender_quit"})")));
  ASSERT_TRUE(r.closed_by_receiver());
  EXPECT_FALSE(ctx().desktop.shown);
  EXPECT_TRUE(ctx().desktop.show_app_at_hello);
  EXPECT_FALSE(ctx().desktop.triggers.armed);
}

}  // namespace
