// The input relay and injection of a real session on a private X server: the receiver listens while it
// drives the sender, and posts the sender's events otherwise.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/input_injector.h"
#include "platform/input/input_listener.h"
#include "receiver_harness.h"
#include "session_steps.h"
#include "tests/support/xvfb_suite.h"

namespace {

using qv::input::InputEvent;
using qvtest::Bytes;
using qvtest::Frame;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

using Sent = std::pair<std::uint8_t, std::string>;  // inner type, JSON

class InputSession : public qv::test::XvfbSuite<1024, 768> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server());
    display_ = std::make_unique<qv::test::ScopedDisplayVariable>(server()->display());
    r_ = std::make_unique<ReceiverHarness>();
    ASSERT_TRUE(qvtest::start_session(*r_, sender_));
  }
  void TearDown() override {
    r_.reset();
    display_.reset();
  }

  // The input events (0x33) and views (0x3D) the receiver sends, until `count` arrived, then a few passes
  // more.
  std::vector<Sent> sent(std::size_t count) {
    std::vector<Sent> out;
    auto collect = [&] {
      for (const Frame& f : r_->drain_frames()) {
        std::uint8_t inner = 0;
        Bytes payload;
        if (f.type == 0x05 && sender_.open(f.payload, &inner, &payload) && (inner == 0x33 || inner == 0x3D))
          out.emplace_back(inner, std::string(payload.begin(), payload.end()));
      }
      return out.size() >= count;
    };
    r_->pump_until(collect);
    for (int i = 0; i < 20; ++i) {
      r_->pump_for(1);
      collect();
    }
    return out;
  }

  void drive_sender() {
    r_->send(sender_.seal(0x34, std::string(R"({"mode":"receiverMaster"})")));
    ASSERT_TRUE(r_->pump_until([&] { return r_->ctx().input.path == kx_capture_path::global; }));
    qv::input::InputError e = qv::input::InputError::none;
    keyboard_ = qv::input::openX11InputInjector(server()->display(), &e);
    ASSERT_NE(keyboard_, nullptr) << qv::input::describe(e);
  }

  void type(std::initializer_list<std::pair<qv::input::MacKeyCode, bool>> keys) {
    for (const auto& [code, down] : keys) {
      ASSERT_EQ(down ? keyboard_->keyDown(code) : keyboard_->keyUp(code), qv::input::InputError::none);
    }
  }

  std::unique_ptr<qv::test::ScopedDisplayVariable> display_;
  std::unique_ptr<ReceiverHarness> r_;
  SenderPeer sender_;
  std::unique_ptr<qv::input::InputInjector> keyboard_;
};

Sent input(const std::string& json) { return {0x33, json}; }
Sent key(const char* kind, int code) {
  return input(std::string(R"({"kind":")") + kind + R"(","keyCode":)" + std::to_string(code) + "}");
}

TEST_F(InputSession, ShiftIsSentOnceDownAndOnceUp) {
  drive_sender();
  type({{56, true}, {56, false}});
  EXPECT_EQ(sent(2), (std::vector<Sent>{key("keyDown", 56), key("keyUp", 56)}));
}

TEST_F(InputSession, ControlSuperRightSwitchesTheTargetWithoutTheArrow) {
  drive_sender();
  type({{59, true}, {55, true}, {124, true}, {124, false}, {55, false}, {59, false}});
  EXPECT_EQ(sent(5), (std::vector<Sent>{key("keyDown", 59), key("keyDown", 55),
                                        input(R"({"kind":"switchNextTarget"})"), key("keyUp", 55),
                                        key("keyUp", 59)}));
}

TEST_F(InputSession, ControlAltSuperKHandsTheControlBack) {
  drive_sender();
  type({{59, true}, {58, true}, {55, true}, {40, true}, {40, false}, {55, false}, {58, false}, {59, false}});
  const auto got = sent(7);
  EXPECT_EQ(std::count(got.begin(), got.end(), input(R"({"kind":"deactivateInputControl"})")), 1);
  for (const Sent& s : got) EXPECT_EQ(s.second.find("\"keyCode\":40"), std::string::npos) << s.second;
}

TEST_F(InputSession, SuperF2TogglesTheOwnDesktopAndSendsNoKey) {
  drive_sender();
  type({{55, true}, {120, true}, {120, false}, {55, false}});
  const auto got = sent(1);
  EXPECT_EQ(std::count(got.begin(), got.end(), Sent{0x3D, R"({"view":"ownDesktop"})"}), 1);
  for (const Sent& s : got) EXPECT_EQ(s.second.find("\"keyCode\":120"), std::string::npos) << s.second;
  // Whether Command reached the sender before the switch depends on which X client heard the key first;
  // either way the sender is not left holding it.
  EXPECT_EQ(std::count(got.begin(), got.end(), key("keyDown", 55)), std::count(got.begin(), got.end(), key("keyUp", 55)));
  EXPECT_TRUE(r_->ctx().desktop.shown);
}

class InjectionSession : public InputSession {
 protected:
  void SetUp() override {
    InputSession::SetUp();
    qv::input::InputError e = qv::input::InputError::none;
    listener_ = qv::input::InputListener::open(server()->display(), &e);
    ASSERT_NE(listener_, nullptr) << qv::input::describe(e);
  }

  std::vector<InputEvent> seen(std::size_t count) {
    std::vector<InputEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
      r_->pump_for(1);
      pollfd fd{listener_->fileDescriptor(), POLLIN, 0};
      poll(&fd, 1, 10);
      listener_->drain(&events);
    }
    return events;
  }

  std::unique_ptr<qv::input::InputListener> listener_;
};

TEST_F(InjectionSession, AHorizontalScrollOfThreeIsThreeWheelClicks) {
  r_->send(sender_.seal(0x33, std::string(R"({"kind":"scroll","scrollX":3})")));
  const auto events = seen(3);
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) {
    EXPECT_EQ(e.kind, InputEvent::Kind::scroll);
    EXPECT_EQ(e.scrollX, 1);
    EXPECT_EQ(e.scrollY, 0);
  }
}

TEST_F(InjectionSession, AKeyHeldWhenTheConnectionDropsIsReleased) {
  r_->send(sender_.seal(0x33, std::string(R"({"kind":"keyDown","keyCode":0})")));
  auto events = seen(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::keyDown);
  r_->send(sender_.seal(0x31, std::string(R"({"reason":"sender_quit"})")));
  ASSERT_TRUE(r_->closed_by_receiver());
  events = seen(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::keyUp);
  EXPECT_EQ(events[0].keyCode, std::optional<qv::input::MacKeyCode>(0));
}

TEST_F(InjectionSession, NothingIsPostedWhileTheReceiverDrivesTheSender) {
  r_->send(sender_.seal(0x34, std::string(R"({"mode":"receiverMaster"})")));
  r_->send(sender_.seal(0x33, std::string(R"({"kind":"keyDown","keyCode":0})")));
  r_->send(sender_.seal(0x34, std::string(R"({"mode":"off"})")));
  r_->send(sender_.seal(0x33, std::string(R"({"kind":"move","dx":5})")));
  const auto events = seen(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::motion);
}

}  // namespace
