// The virtual display on the in-memory display server: size, placement and HiDPI backing, the mode
// memory, and the extended and mirror configurations.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/display/memory_display_server.h"
#include "platform/log/log.h"
#include "sender/display/desktop_configuration.h"
#include "sender/display/receiver_backed_virtual_display_session.h"
#include "sender/display/virtual_display_mode_memory.h"

namespace {

using namespace qv::display;

KXMonitorDisplayProfile profile(std::int64_t panelWidth, std::int64_t panelHeight, std::int64_t modeWidth,
                                std::int64_t modeHeight, bool hiDPI) {
  KXMonitorDisplayProfile p;
  p.receiverName = "Studio";
  p.panelWidth = panelWidth;
  p.panelHeight = panelHeight;
  p.modeWidth = modeWidth;
  p.modeHeight = modeHeight;
  p.refreshRate = 60;
  p.hiDPI = hiDPI;
  return p;
}

bool logged(const std::string& text) {
  for (const qv::log::Entry& entry : qv::log::recent({std::nullopt, std::nullopt, "console"})) {
    if (entry.message.find(text) != std::string::npos) return true;
  }
  return false;
}

const KXVirtualDisplayIdentity kIdentity{0x6011, 0x20270102, "Quorvastine"};

class VirtualDisplayTest : public ::testing::Test {
 protected:
  VirtualDisplayTest() {
    char pattern[] = "/tmp/qv-display-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    defaults_ = std::make_unique<qv::defaults::Domain>("com.quorvastine.sender", folder_);
    mainID_ = server_.addPhysicalDisplay("MAIN", {{0, 0}, {1920, 1080}}, true);
  }
  ~VirtualDisplayTest() override { std::filesystem::remove_all(folder_); }

  // Reports reach the memory at once, as the main thread would take them.
  std::function<void(std::function<void()>)> inline_ = [](std::function<void()> work) { work(); };
  std::function<void(double)> noWait_ = [this](double seconds) { waited_ += seconds; };

  std::filesystem::path folder_;
  std::unique_ptr<qv::defaults::Domain> defaults_;
  MemoryDisplayServer server_{{8192, 4096}};
  DisplayID mainID_ = 0;
  double waited_ = 0;
};

TEST_F(VirtualDisplayTest, AppearsRightOfTheDesktopWithTwiceItsSizeInPixels) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  ReceiverBackedVirtualDisplaySession display(server_, memory, noWait_);
  ASSERT_TRUE(display.create(profile(5120, 2880, 2560, 1440, true), std::nullopt, std::nullopt, kIdentity, "r|5120x2880"));
  const auto info = server_.display(display.displayID());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bounds, (Rect{{1920, 0}, {5120, 2880}}));  // a desktop point is a root pixel here
  EXPECT_EQ(info->mode, (DisplayMode{2560, 1440, 5120, 2880, 60}));
  EXPECT_EQ(server_.modes(display.displayID()).size(), 5u);
  EXPECT_EQ(display.displayName(), "Studio");
  EXPECT_EQ(display.identityDescription(), "vendor=0xeeee product=0x6011 serial=0x20270102");
  EXPECT_EQ(waited_, 0);

  display.destroy();
  EXPECT_EQ(display.displayID(), 0u);
  EXPECT_EQ(server_.onlineDisplayIDs(), std::vector<DisplayID>{mainID_});
  display.destroy();  // nothing left: harmless
}

TEST_F(VirtualDisplayTest, AnOverrideThatDoesNotFitThePanelFallsBackToTheProfile) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  ReceiverBackedVirtualDisplaySession display(server_, memory, noWait_);
  ASSERT_TRUE(display.create(profile(4096, 2304, 2048, 1152, true), 48.0, KXVirtualDisplayModeSize{2560, 1440, true},
                             kIdentity, "r|4096x2304"));
  EXPECT_EQ(server_.display(display.displayID())->mode, (DisplayMode{2048, 1152, 4096, 2304, 48}));
  EXPECT_TRUE(logged("mode override 2560x1440 needs a 5120x2880 backing store, exceeds panel 4096x2304"));

  ASSERT_TRUE(display.create(profile(5120, 2880, 2560, 1440, true), std::nullopt,
                             KXVirtualDisplayModeSize{1920, 1080, false}, kIdentity, "r|5120x2880"));
  EXPECT_EQ(server_.modes(display.displayID()), (std::vector<DisplayMode>{{1920, 1080, 1920, 1080, 60}}));
}

TEST_F(VirtualDisplayTest, RefusesProfilesThatCannotSizeADisplay) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  ReceiverBackedVirtualDisplaySession display(server_, memory, noWait_);
  for (const auto& p : {profile(0, 2880, 2560, 1440, true), profile(5120, 2880, 0, 1440, true),
                        profile(9000, 2880, 2560, 1440, true), profile(5120, 1LL << 40, 2560, 1440, true)}) {
    EXPECT_TRUE(ReceiverBackedVirtualDisplaySession::refusalReason(p));
    EXPECT_FALSE(display.create(p, std::nullopt, std::nullopt, kIdentity, "r"));
  }
  EXPECT_EQ(server_.onlineDisplayIDs(), std::vector<DisplayID>{mainID_});
}

TEST_F(VirtualDisplayTest, KeepsTheProfilesOwnHiDPIModeWhenItsBackingExceedsThePanel) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  ReceiverBackedVirtualDisplaySession display(server_, memory, noWait_);
  const auto scaled = profile(2560, 1440, 1920, 1080, true);
  ASSERT_TRUE(display.create(scaled, std::nullopt, std::nullopt, kIdentity, "r"));
  EXPECT_EQ(server_.modes(display.displayID()), (std::vector<DisplayMode>{{1920, 1080, 3840, 2160, 60}}));
  EXPECT_EQ(server_.display(display.displayID())->mode, (DisplayMode{1920, 1080, 3840, 2160, 60}));

  // An override that does not fit either falls back to that mode, with the line that says so.
  ASSERT_TRUE(display.create(scaled, std::nullopt, KXVirtualDisplayModeSize{2560, 1440, true}, kIdentity, "r"));
  EXPECT_TRUE(logged("mode override 2560x1440 needs a 5120x2880 backing store, exceeds panel 2560x1440; falling "
                     "back to receiver profile"));
  EXPECT_EQ(server_.display(display.displayID())->mode, (DisplayMode{1920, 1080, 3840, 2160, 60}));
}

TEST_F(VirtualDisplayTest, RemembersTheModeTheUserPicksPerKey) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  ReceiverBackedVirtualDisplaySession display(server_, memory, noWait_);
  const auto p = profile(5120, 2880, 2560, 1440, true);
  ASSERT_TRUE(display.create(p, std::nullopt, std::nullopt, kIdentity, "r|5120x2880"));
  const DisplayMode picked{1920, 1080, 3840, 2160, 60};
  ASSERT_EQ(server_.setMode(display.displayID(), picked), DisplayError::none);
  const std::string key = "24593-539427074-r|5120x2880";  // product and serial in decimal
  EXPECT_EQ(memory.load(key), (KXVirtualDisplayModeMemory::Choice{1920, 1080, 3840, 2160, 60}));

  // Made again for the same receiver, it starts in the remembered mode; an override ignores it.
  ASSERT_TRUE(display.create(p, std::nullopt, std::nullopt, kIdentity, "r|5120x2880"));
  EXPECT_EQ(server_.display(display.displayID())->mode, picked);
  ASSERT_TRUE(display.create(p, std::nullopt, KXVirtualDisplayModeSize{2560, 1440, true}, kIdentity, "r|5120x2880"));
  EXPECT_EQ(server_.display(display.displayID())->mode, (DisplayMode{2560, 1440, 5120, 2880, 60}));

  // Destroyed displays and other notices write nothing; the entry stays.
  const DisplayID gone = display.displayID();
  display.destroy();
  memory.handleReconfiguration(gone, kChangeSetMode);
  memory.handleReconfiguration(mainID_, kChangeSetMode);
  EXPECT_EQ(memory.load(key), (KXVirtualDisplayModeMemory::Choice{1920, 1080, 3840, 2160, 60}));
}

TEST_F(VirtualDisplayTest, StoredChoicesNeedEveryMember) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  const auto store = [&](const std::string& json) {
    defaults_->set("kx.displayMode.k", qv::defaults::Bytes(json.begin(), json.end()));
  };
  store(R"({"pointWidth":1,"pointHeight":2,"pixelWidth":3,"pixelHeight":4})");
  EXPECT_EQ(memory.load("k"), std::nullopt);
  store(R"({"pointWidth":1,"pointHeight":2,"pixelWidth":3,"pixelHeight":4,"refreshRate":59.94,"extra":1})");
  EXPECT_EQ(memory.load("k"), (KXVirtualDisplayModeMemory::Choice{1, 2, 3, 4, 59.94}));
  store("not json");
  EXPECT_EQ(memory.load("k"), std::nullopt);
}

TEST_F(VirtualDisplayTest, PreferredModeTakesTheRateWithinHalfAHertzElseTheHighest) {
  KXVirtualDisplayModeMemory memory(server_, *defaults_, inline_);
  ReceiverBackedVirtualDisplaySession display(server_, memory, noWait_);
  ASSERT_TRUE(display.create(profile(1920, 1080, 1920, 1080, false), 59.94, std::nullopt, kIdentity, "r"));
  const DisplayID id = display.displayID();
  EXPECT_EQ(display.preferredMode(id, {1920, 1080, false}, 60, false), (DisplayMode{1920, 1080, 1920, 1080, 59.94}));
  EXPECT_EQ(display.preferredMode(id, {1920, 1080, false}, 30, false), (DisplayMode{1920, 1080, 1920, 1080, 59.94}));
  EXPECT_EQ(display.preferredMode(id, {1280, 720, false}, 60, false), std::nullopt);
  EXPECT_EQ(display.savedMode(id, {1920, 1080, 3840, 2160, 60}), std::nullopt);
}

class DesktopConfigurationTest : public VirtualDisplayTest {
 protected:
  void SetUp() override {
    display_ = std::make_unique<ReceiverBackedVirtualDisplaySession>(server_, memory_, noWait_);
    ASSERT_TRUE(display_->create(profile(5120, 2880, 1280, 720, false), std::nullopt, std::nullopt, kIdentity, "r"));
    request_.virtualDisplayID = display_->displayID();
  }

  Rect bounds() { return server_.display(display_->displayID())->bounds; }

  KXVirtualDisplayModeMemory memory_{server_, *defaults_, inline_};
  std::unique_ptr<ReceiverBackedVirtualDisplaySession> display_;
  KXDesktopConfiguration configuration_{server_, noWait_};
  KXExtendedDesktopRequest request_;
};

TEST_F(DesktopConfigurationTest, MirrorsAndExtendsAgain) {
  const DisplayID id = display_->displayID();
  ASSERT_TRUE(configuration_.configureDesktopMirror(id));
  EXPECT_TRUE(server_.isInMirrorSet(id));
  EXPECT_EQ(server_.display(id)->rootRect, server_.display(mainID_)->rootRect);

  const KXExtendedDesktopResult result = configuration_.configureExtendedDesktop(request_);
  EXPECT_TRUE(result.configured);
  EXPECT_EQ(result.placement, KZDisplayRelativePlacement::right);
  EXPECT_FALSE(server_.isInMirrorSet(id));
  // A mirroring display has the main display's bounds, so the first placement sizes it by those; the
  // next one centres it beside the main display.
  EXPECT_EQ(bounds(), (Rect{{1920, 0}, {1280, 720}}));
  EXPECT_TRUE(configuration_.configureExtendedDesktop(request_).configured);
  EXPECT_EQ(bounds(), (Rect{{1920, 180}, {1280, 720}}));
}

TEST_F(DesktopConfigurationTest, PlacesByOffsetUnlessItCoversTheMainDisplay) {
  const struct {
    std::optional<KZPoint> offset;
    KZDisplayRelativePlacement placement;
    std::optional<KXSavedExtendedDisplayArrangement> saved;
    Point origin;
  } cases[] = {
      {KZPoint{1920, 500}, KZDisplayRelativePlacement::right, std::nullopt, {1920, 500}},
      {KZPoint{1916, 1076}, KZDisplayRelativePlacement::right, std::nullopt, {1916, 1076}},  // a 4×4 sliver
      {KZPoint{100, 100}, KZDisplayRelativePlacement::bottom, std::nullopt, {320, 1080}},
      {std::nullopt, KZDisplayRelativePlacement::right, KXSavedExtendedDisplayArrangement{1920, 40, true}, {1920, 40}},
      {std::nullopt, KZDisplayRelativePlacement::right, KXSavedExtendedDisplayArrangement{10, 10, false}, {1920, 180}},
      // Left of or above the root cannot be shown: held at its edge, or moved right when that covers main.
      {std::nullopt, KZDisplayRelativePlacement::left, std::nullopt, {1920, 180}},
      {KZPoint{1920, -300}, KZDisplayRelativePlacement::right, std::nullopt, {1920, 0}},
  };
  for (const auto& c : cases) {
    request_.offset = c.offset;
    request_.placement = c.placement;
    request_.saved = c.saved;
    EXPECT_TRUE(configuration_.configureExtendedDesktop(request_).configured);
    EXPECT_EQ(bounds().origin, c.origin) << rawValue(c.placement);
  }
}

TEST_F(DesktopConfigurationTest, SizesAnUnknownDisplayByThePreset) {
  EXPECT_EQ(KXDesktopConfiguration::logicalDesktopSize(KXDisplayCapturePreset::native5k), (KZSize{2560, 1440}));
  EXPECT_EQ(KXDesktopConfiguration::logicalDesktopSize(KXDisplayCapturePreset::smooth1080p60), (KZSize{960, 540}));
}

TEST(DisplayModeTest, ModesAreTheSameUpToHalfAHertz) {
  const DisplayMode mode{1280, 720, 1280, 720, 60};
  EXPECT_TRUE(kxSameDisplayMode(mode, DisplayMode{1280, 720, 1280, 720, 60.4}));
  EXPECT_FALSE(kxSameDisplayMode(mode, DisplayMode{1280, 720, 1280, 720, 59.4}));
  EXPECT_FALSE(kxSameDisplayMode(mode, DisplayMode{1280, 720, 2560, 1440, 60}));
  EXPECT_FALSE(kxSameDisplayMode(mode, DisplayMode{1920, 1080, 1920, 1080, 60}));
}

TEST_F(DesktopConfigurationTest, AServerThatIsGoneConfiguresNothing) {
  server_.disconnect();
  EXPECT_FALSE(configuration_.configureExtendedDesktop(request_).configured);
  EXPECT_FALSE(configuration_.configureDesktopMirror(request_.virtualDisplayID));
  EXPECT_DOUBLE_EQ(waited_, 2.0);  // the mirror retried for its full 2 s
}

}  // namespace
