// The status-bar menu built through its controller on sessions over loopback receivers: its tree of texts
// and states, when its commands run, the rows that act while it is open, the live detail lines and the
// language of the next opening.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "sender/shell/app/main_window_presence.h"
#include "sender/views/statusmenu/menu_symbols.h"
#include "sender/views/statusmenu/status_menu_text.h"
#include "tests/sender/views/statusmenu/status_menu_fixture.h"

namespace status_menu_test {
namespace {

using Lines = std::vector<std::string>;

// The global part below the blocks, for `sessions` lines of connection information.
Lines globalItems(bool stopAllEnabled, const Lines& sessionLines) {
  Lines lines{"---", "Show Main Window", "Add Session", stopAllEnabled ? "Stop All" : "Stop All (off)",
              "Connection info >"};
  for (const std::string& line : sessionLines) lines.push_back("  " + line + " (off)");
  lines.insert(lines.end(), {"Check for Updates…", "Copy Diagnostics", "Hide Status Bar Icon", "---",
                             "Quit Quorvastine"});
  return lines;
}

// The Picture submenu with the choice of `checked` (none: -1), the source and the reconnect note.
Lines pictureItems(int checked, bool mirrored, bool connected) {
  const std::vector<std::string> choices = {"Retina 4K · 60 Hz (Recommended)", "Retina 4.5K · 60 Hz (24\" iMac)",
                                            "Native 5K · 48 Hz", "Native 5K · 60 Hz (Experimental)",
                                            "UHD 4K · 60 Hz", "1440p · 60 Hz (Wi-Fi Friendly)"};
  Lines lines{"Picture >"};
  for (std::size_t i = 0; i < choices.size(); ++i)
    lines.push_back("  " + choices[i] + (static_cast<int>(i) == checked ? " [x]" : ""));
  lines.insert(lines.end(), {"  ---", mirrored ? "  Extended Display" : "  Extended Display [x]",
                             mirrored ? "  Mirror Main Display [x]" : "  Mirror Main Display"});
  if (connected) lines.insert(lines.end(), {"  ---", "  Changing reconnects; the picture pauses for a moment. (off)"});
  return lines;
}

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An encoder that keeps every frame until the test lets it go: while it holds two, the pipeline refuses
// each new frame as the encoder's fault. Only the first frame comes out as data (the stream's start).
struct EncoderGate {
  std::mutex lock;
  qv::codec::VideoEncoder::OutputHandler output;
  std::vector<std::int64_t> held;
  std::int64_t latest = 0;  // the last frame taken
  bool answered = false;

  void release() {
    std::vector<std::int64_t> frames;
    qv::codec::VideoEncoder::OutputHandler out;
    bool first = false;
    {
      std::lock_guard guard(lock);
      frames.swap(held);
      out = output;
      first = !std::exchange(answered, true);
    }
    for (std::int64_t timestamp : frames) {
      qv::codec::EncodeOutput answer{true, std::nullopt};
      if (std::exchange(first, false)) answer.frame = qv::codec::EncodedFrame{{0, 0, 0, 1, 0x65}, true, {}, timestamp};
      out(std::move(answer));
    }
  }
  std::size_t heldFrames() {
    std::lock_guard guard(lock);
    return held.size();
  }
  std::int64_t latestFrame() {
    std::lock_guard guard(lock);
    return latest;
  }
};

class GatedEncoder final : public qv::codec::VideoEncoder {
 public:
  explicit GatedEncoder(std::shared_ptr<EncoderGate> gate) : gate_(std::move(gate)) {}
  bool encode(const qv::pixel::PixelBufferRef&, std::int64_t presentationTimeNs, bool) override {
    std::lock_guard guard(gate_->lock);
    gate_->held.push_back(presentationTimeNs);
    gate_->latest = presentationTimeNs;
    return true;
  }
  bool setAverageBitRate(std::int64_t) override { return true; }
  void flush() override {}
  std::string implementationName() const override { return "gated"; }

 private:
  std::shared_ptr<EncoderGate> gate_;
};

class StatusMenuTest : public StatusMenuFixture {
 protected:
  std::string statusLine(std::size_t i) { return "Session " + std::to_string(i + 1) + ": " + session(i).statusText(); }
};

TEST_F(StatusMenuTest, WithoutAConnectedSessionTheFirstSessionGetsTheOfflineBlock) {
  makeSessions(2);
  makeController();
  QMenu& menu = open();
  EXPECT_EQ(tree(menu), concat({{"Quorvastine (off)", "Ready (off)", "---"}, pictureItems(-1, false, false),
                                {"Use the iMac's Keyboard and Trackpad Too"},
                                globalItems(false, {statusLine(0), statusLine(1)})}));
  close();
}

TEST_F(StatusMenuTest, ConnectedSessionsGetFullBlocksInListOrder) {
  makeSessions(3);
  session(0).setCapturePreset(KXDisplayCapturePreset::retina4k60);
  session(0).setTransportKind(KXTransportKind::networkLink);
  session(1).setCapturePreset(KXDisplayCapturePreset::standard1080p);
  connect(0);
  connect(1);
  stream(0, {.nightShift = true});
  makeController();
  viewerRunning_ = true;
  QMenu& menu = open();
  const std::string first = session(0).receiverDisplayName();
  const std::string second = session(1).receiverDisplayName();
  EXPECT_EQ(tree(menu),
            concat({{"Quorvastine (off)", "2 of 3 sessions streaming (off)"},
                    {"---", first + " is your display (off)", "Retina 4K · 60 Hz · 0 fps · via network (off)",
                     "Screen Sharing is open: if it shows this iMac, the picture repeats inside itself. Close it to "
                     "use the iMac directly. (off)",
                     "<slider Brightness>", "<toggles Night Shift=Off>"},
                    pictureItems(0, false, true),
                    {"Use the iMac's Keyboard and Trackpad Too"},
                    {"---", "Connecting to " + second + "… (off)", "Full HD · 1920 × 1080 · via Thunderbolt (off)",
                     "<slider Brightness>"},
                    pictureItems(-1, false, true),
                    {"Use the iMac's Keyboard and Trackpad Too", "Arrange Displays…"},
                    globalItems(true, {statusLine(0), statusLine(1), statusLine(2)})}));
  close();
}

TEST_F(StatusMenuTest, AfterADialFailedWithAVPNUpTheOfflineBlockLeadsWithTheHint) {
  vpn_ = {"wg0", "tun0"};
  makeSessions(1);
  receivers_[0]->closeListener();
  session(0).connect(true);
  ASSERT_TRUE(waitUntil([&] { return !session(0).vpnInterfacesAtLastFailure().empty(); }));
  makeController();
  QMenu& menu = open();
  const std::string hint =
      "This Mac has a VPN on (wg0, tun0), which may be blocking the connection to the iMac. Turn the VPN off, or "
      "allow local network access in its settings, then connect again.";
  EXPECT_EQ(tree(menu), concat({{"Quorvastine (off)", service_->summaryStatusText() + " (off)", "---", hint + " (off)"},
                                pictureItems(-1, false, false),
                                {"Use the iMac's Keyboard and Trackpad Too"},
                                globalItems(false, {statusLine(0)})}));
  ASSERT_NE(item(menu, hint), nullptr);
  EXPECT_EQ(item(menu, hint)->property("symbol").toString(), kWarningSymbol);
  close();
}

TEST_F(StatusMenuTest, AStrugglingEncoderOnAnUnlistedPresetPutsTheHintFirstAndChecksNoPreset) {
  qv::capture::SyntheticFrameSource* source = nullptr;
  capturePlatform_.makeFrameSource = [&source](const qv::capture::Rect&,
                                               const qv::capture::FrameSourceConfiguration& configuration) {
    auto made = std::make_unique<qv::capture::SyntheticFrameSource>(configuration,
                                                                    qv::capture::SyntheticFrameSource::Pacing::manual);
    source = made.get();
    return made;
  };
  auto gate = std::make_shared<EncoderGate>();
  capturePlatform_.createEncoder = [gate](const qv::codec::EncoderSettings&,
                                          qv::codec::VideoEncoder::OutputHandler output,
                                          std::string*) -> std::unique_ptr<qv::codec::VideoEncoder> {
    std::lock_guard guard(gate->lock);
    gate->output = std::move(output);
    return std::make_unique<GatedEncoder>(gate);
  };
  makeSessions(1);
  receivers_[0]->setEchoHeartbeats(false);  // virtual time runs ahead of the link: no liveness judged
  session(0).setCapturePreset(KXDisplayCapturePreset::native5k);
  connect(0);
  stream(0, {});
  ASSERT_NE(source, nullptr);
  // The first frame reaches the receiver before virtual time moves, so the first-frame watchdog stays calm.
  std::int64_t timestamp = 0;
  ASSERT_TRUE(source->emitFrame(timestamp += 25'000'000));
  ASSERT_TRUE(waitUntil([&] { return gate->heldFrames() == 1; }));
  gate->release();
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& frame : receivers_[0]->received())
      if (frame.type == static_cast<std::uint8_t>(KXMonitorPacketType::videoFrame)) return true;
    return false;
  }));
  QCoreApplication::processEvents();
  // Each virtual second sixteen frames or more: once the encoder holds two it refuses the rest; then it lets
  // them go after the refusals (the pipeline's queue keeps order), and taking the last frame shows that the
  // pipeline has handled every one before virtual time moves on. A frame is drawn only into a free buffer:
  // each is tried until one is.
  const auto draw = [&] { return waitUntil([&] { return source->emitFrame(timestamp += 25'000'000); }); };
  for (int second = 0; second < 60 && !session(0).encoderStruggling(); ++second) {
    for (int frame = 0; frame < 15; ++frame) ASSERT_TRUE(draw());
    // More frames while the first packet's budget is still on its way back.
    ASSERT_TRUE(waitUntil([&] { return gate->heldFrames() == 2 || (draw() && false); })) << second;
    gate->release();
    ASSERT_TRUE(draw());
    ASSERT_TRUE(waitUntil([&] { return gate->latestFrame() == timestamp; })) << second;
    scheduler_.advance(1s);
  }
  ASSERT_TRUE(session(0).encoderStruggling()) << session(0).statusText();
  session(0).setCapturePreset(KXDisplayCapturePreset::standard1080p);
  makeController();
  QMenu& menu = open();
  const std::string switchHint = "This Mac can't encode every frame. Switch to Retina 4K · 60 Hz";
  Lines picture = pictureItems(-1, false, true);
  picture.insert(picture.begin() + 1, "  Retina 4K · 60 Hz runs smoother on this Mac (off)");
  EXPECT_EQ(tree(menu), concat({{"Quorvastine (off)", service_->summaryStatusText() + " (off)", "---",
                                 session(0).receiverDisplayName() + " is your display (off)",
                                 KZStatusMenuText::detailLine(session(0), false) + " (off)", switchHint,
                                 "<slider Brightness>"},
                                picture,
                                {"Use the iMac's Keyboard and Trackpad Too", "Arrange Displays…"},
                                globalItems(true, {statusLine(0)})}));
  EXPECT_EQ(item(menu, switchHint)->property("symbol").toString(), kWarningSymbol);

  // The hint asks for the lighter preset even though nothing else changed.
  item(menu, switchHint)->trigger();
  close();
  scheduler_.runDue();
  EXPECT_TRUE(waitUntil([&] {
    scheduler_.advance(50ms);
    return session(0).capturePreset() == KXDisplayCapturePreset::retina4k60;
  }));
}

TEST_F(StatusMenuTest, ConnectionInformationLeadsWithThisComputersLinks) {
  localLinks_ = {{"lo", "127.0.0.1", KXTransportKind::networkLink, "255.0.0.0"}};
  makeSessions(1);
  makeController();
  QMenu& menu = open();
  QAction* info = item(menu, "Connection info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(tree(*info->menu()),
            (Lines{"This computer: " + service_->localInterfaceSummaryText() + " (off)", statusLine(0) + " (off)"}));
  close();
}

TEST_F(StatusMenuTest, PictureChoicesChangeOnlyWhatDiffers) {
  makeSessions(2);
  session(0).setCapturePreset(KXDisplayCapturePreset::retina4k60);
  makeController();
  QMenu& menu = open();
  item(menu, "Native 5K · 48 Hz")->trigger();
  close();
  scheduler_.runDue();
  EXPECT_EQ(session(0).capturePreset(), KXDisplayCapturePreset::native5k);
  item(open(), "Mirror Main Display")->trigger();
  close();
  scheduler_.runDue();
  EXPECT_EQ(session(0).captureSource(), KXDisplayCaptureSource::desktopMirror);
  const Lines picture = pictureItems(2, true, false);
  Lines inner;
  for (auto line = picture.begin() + 1; line != picture.end(); ++line) inner.push_back(line->substr(2));
  EXPECT_EQ(tree(*item(open(), "Picture")->menu()), inner);
  close();

  // On a connected session a new choice reconnects; the one it has already does not.
  connect(0);
  item(open(), "Native 5K · 48 Hz")->trigger();
  close();
  scheduler_.runDue();
  scheduler_.advance(2s);
  session_test::settle();
  EXPECT_EQ(receivers_[0]->acceptedConnections(), 1);
  EXPECT_TRUE(session(0).isConnected());
  item(open(), "UHD 4K · 60 Hz")->trigger();
  close();
  scheduler_.runDue();
  // The teardown finishes over the link, then the dial follows 0.7 s later in virtual time.
  ASSERT_TRUE(waitUntil([&] {
    if (session(0).isDialing()) return true;
    scheduler_.advance(50ms);
    return false;
  }));
  ASSERT_TRUE(waitUntil([&] { return receivers_[0]->acceptedConnections() == 2 && session(0).isConnected(); }));
  EXPECT_EQ(session(0).capturePreset(), KXDisplayCapturePreset::crisp2160p60);
}

TEST_F(StatusMenuTest, ArrangeDisplaysRunsAfterTheClose) {
  makeSessions(1);
  connect(0);
  makeController();
  item(open(), "Arrange Displays…")->trigger();
  EXPECT_EQ(displaysSettingsOpened_, 0);
  close();
  scheduler_.runDue();
  EXPECT_EQ(displaysSettingsOpened_, 1);
}

TEST_F(StatusMenuTest, TheOwnDesktopItemNeedsTheOfferAndAStream) {
  makeSessions(1);
  connect(0);
  stream(0, {.nightShift = true, .trueTone = true, .ownDesktop = true});
  makeController();
  QMenu& menu = open();
  QAction* ownDesktop = item(menu, "Switch " + session(0).receiverDisplayName() + " to Its Own Desktop");
  ASSERT_NE(ownDesktop, nullptr);
  EXPECT_EQ(ownDesktop->property("symbol").toString(), "desktopcomputer");
  EXPECT_EQ(ownDesktop->toolTip(), "Or press ⌘F2 on the iMac’s keyboard");
  ASSERT_NE(toggleRow(menu), nullptr);
  EXPECT_EQ(toggleRow(menu)->buttons().size(), 2u);
  const std::size_t before = receivers_[0]->received().size();
  ownDesktop->trigger();
  close();
  scheduler_.runDue();
  ASSERT_TRUE(waitUntil([&] {
    const auto frames = receivers_[0]->received();
    return frames.size() > before && frames.back().type == 0x3D;
  }));
}

TEST_F(StatusMenuTest, ACommandChosenWhileOpenRunsOnceAfterTheClose) {
  makeSessions(1);
  makeController();
  QMenu& menu = open();
  item(menu, "Add Session")->trigger();
  item(menu, "Copy Diagnostics")->trigger();  // replaces the first choice
  scheduler_.runDue();
  EXPECT_EQ(service_->sessions().size(), 1u);
  EXPECT_EQ(diagnosticsCopies_, 0);
  close();
  EXPECT_EQ(diagnosticsCopies_, 0);
  scheduler_.runDue();
  EXPECT_EQ(diagnosticsCopies_, 1);
  EXPECT_EQ(service_->sessions().size(), 1u);

  // Qt's order: the close first, then the item's action, which then runs on the next turn.
  open();
  close();
  item(menu, "Add Session")->trigger();
  EXPECT_EQ(service_->sessions().size(), 1u);
  scheduler_.runDue();
  scheduler_.runDue();
  EXPECT_EQ(service_->sessions().size(), 2u);
  EXPECT_EQ(diagnosticsCopies_, 1);
}

TEST_F(StatusMenuTest, SliderAndTogglesActWhileTheMenuStaysOpen) {
  makeSessions(1);
  connect(0);
  stream(0, {.nightShift = true, .trueTone = true});
  makeController();
  QMenu& menu = open();
  const std::size_t before = receivers_[0]->received().size();
  slider(menu)->setValue(250);
  slider(menu)->setValue(400);
  EXPECT_DOUBLE_EQ(session(0).brightness(), 0.4);
  KXMenuToggleRowView& row = *toggleRow(menu);
  row.buttons()[1]->click();
  EXPECT_TRUE(session(0).trueToneEnabled());
  EXPECT_FALSE(session(0).nightShiftEnabled());
  EXPECT_EQ(row.stateField(1)->text(), "On");
  EXPECT_TRUE(controller_->menuIsOpen());
  ASSERT_TRUE(waitUntil([&] { return receivers_[0]->received().size() >= before + 3; }));
  const auto frames = receivers_[0]->received();
  EXPECT_EQ(session_test::types({frames.begin() + static_cast<std::ptrdiff_t>(before), frames.end()}),
            (std::vector<std::uint8_t>{0x35, 0x35, 0x38}));
  close();
}

TEST_F(StatusMenuTest, DetailLinesAreRetitledEverySecondWhileOpen) {
  makeSessions(1);
  session(0).setCapturePreset(KXDisplayCapturePreset::retina4k60);
  session(0).setTransportKind(KXTransportKind::networkLink);
  connect(0);
  makeController();
  QMenu& menu = open();
  session(0).setTransportKind(KXTransportKind::thunderboltBridge);
  scheduler_.advance(999ms);
  ASSERT_NE(item(menu, "Retina 4K · 60 Hz · via network"), nullptr);
  scheduler_.advance(1ms);
  EXPECT_NE(item(menu, "Retina 4K · 60 Hz · via Thunderbolt"), nullptr);
  session(0).setTransportKind(KXTransportKind::networkLink);
  scheduler_.advance(1s);
  EXPECT_NE(item(menu, "Retina 4K · 60 Hz · via network"), nullptr);
  close();
  session(0).setTransportKind(KXTransportKind::thunderboltBridge);
  scheduler_.advance(3s);
  EXPECT_NE(item(menu, "Retina 4K · 60 Hz · via network"), nullptr);
}

TEST_F(StatusMenuTest, ALanguageChangeShowsAtTheNextOpening) {
  makeSessions(1);
  connect(0);
  stream(0, {.nightShift = true});
  makeController();
  QMenu& menu = open();
  close();
  service_->setLanguage(KXDisplaySenderLanguage::german);
  open();
  EXPECT_NE(item(menu, "Alle stoppen"), nullptr);
  EXPECT_NE(item(menu, "Verbindungsinfo"), nullptr);
  EXPECT_EQ(slider(menu)->accessibleName(), "Helligkeit");
  EXPECT_EQ(toggleRow(menu)->stateField(0)->text(), "Aus");
  close();
  service_->setLanguage(KXDisplaySenderLanguage::chinese);
  open();
  EXPECT_NE(item(menu, "全部停止"), nullptr);
  EXPECT_NE(item(menu, "检查更新…"), nullptr);
  EXPECT_EQ(toggleRow(menu)->buttons()[0]->accessibleName(), "夜览");
  close();
}

TEST_F(StatusMenuTest, InputSharingAsksForAccessibilityOnlyWhenTurnedOnWithoutIt) {
  makeSessions(1);
  makeController();
  privacy_.grants.accessibility = false;
  const int revision = service_->privacyPermissionsRevision();
  QMenu& menu = open();
  item(menu, "Use the iMac's Keyboard and Trackpad Too")->trigger();
  close();
  scheduler_.runDue();
  EXPECT_EQ(session(0).inputControlRole(), KXInputControlRole::receiverMaster);
  EXPECT_EQ(service_->privacyPermissionsRevision(), revision + 1);

  open();
  QAction* on = item(menu, "Use the iMac's Keyboard and Trackpad Too");
  EXPECT_TRUE(on->isChecked());
  on->trigger();
  close();
  scheduler_.runDue();
  EXPECT_EQ(session(0).inputControlRole(), KXInputControlRole::off);
  EXPECT_EQ(service_->privacyPermissionsRevision(), revision + 1);

  // Granted: no request, no new revision.
  privacy_.grants.accessibility = true;
  open();
  item(menu, "Use the iMac's Keyboard and Trackpad Too")->trigger();
  close();
  scheduler_.runDue();
  EXPECT_EQ(session(0).inputControlRole(), KXInputControlRole::receiverMaster);
  EXPECT_EQ(service_->privacyPermissionsRevision(), revision + 1);
}

TEST_F(StatusMenuTest, HidingTheIconWhileTheWindowIsHiddenShowsTheWindow) {
  makeSessions(1);
  KXMainWindowPresence::setTrayAvailability([] { return true; });
  QWidget window;
  window.setObjectName(KXMainWindowPresence::kMainWindowName);
  window.show();
  KXMainWindowPresence::observeMainWindowClose([this] { return service_->showsMenuBarIcon(); });
  window.close();
  ASSERT_EQ(KXMainWindowPresence::policy(), KXMainWindowPresence::Policy::accessory);
  ASSERT_FALSE(window.isVisible());

  makeController();
  EXPECT_EQ(controller_->statusItem(), nullptr);  // not before activation
  controller_->activate();
  ASSERT_NE(controller_->statusItem(), nullptr);
  item(open(), "Hide Status Bar Icon")->trigger();
  EXPECT_NE(controller_->statusItem(), nullptr);
  close();
  scheduler_.runDue();
  EXPECT_FALSE(service_->showsMenuBarIcon());
  EXPECT_EQ(controller_->statusItem(), nullptr);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(KXMainWindowPresence::policy(), KXMainWindowPresence::Policy::regular);

  service_->setShowsMenuBarIcon(true);
  EXPECT_NE(controller_->statusItem(), nullptr);
  KXMainWindowPresence::setTrayAvailability([] { return false; });
  service_->setShowsMenuBarIcon(false);
  service_->setShowsMenuBarIcon(true);
  EXPECT_EQ(controller_->statusItem(), nullptr);  // no tray host: stays hidden
}

}  // namespace
}  // namespace status_menu_test
