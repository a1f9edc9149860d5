// The rules every display server backend keeps, run against the memory one and the X11 one.

#include <gtest/gtest.h>

#include "tests/platform/display/display_backends.h"

namespace qv::display::test {
namespace {

const VirtualDisplayDescriptor kDescriptor{"Quorvastine - iMac", 5120, 2880};
const VirtualDisplaySettings kTwoModes{false, {{2560, 1440, 60.0}, {1920, 1080, 60.0}}};

template <typename Backend>
class DisplayContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend_.start(&error)) << error;
    main_ = server().mainDisplayID();
    ASSERT_NE(main_, 0u);
    recorder_ = std::make_unique<ReportRecorder>(server());
  }
  void TearDown() override { recorder_.reset(); }

  DisplayServer& server() { return backend_.server(); }

  // A virtual display shown with kTwoModes, right of the main display.
  std::unique_ptr<VirtualDisplay> showVirtual() {
    auto display = server().createVirtualDisplay(kDescriptor);
    EXPECT_NE(display, nullptr);
    if (display) {
      EXPECT_EQ(display->applySettings(kTwoModes), DisplayError::none);
    }
    return display;
  }

  Backend backend_;
  DisplayID main_ = 0;
  std::unique_ptr<ReportRecorder> recorder_;
};

using Backends = ::testing::Types<MemoryBackend, X11Backend>;
TYPED_TEST_SUITE(DisplayContractTest, Backends);

TYPED_TEST(DisplayContractTest, ListsTheMainDisplayAtTheOrigin) {
  const auto displays = this->server().displays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_TRUE(displays[0].isMain);
  EXPECT_FALSE(displays[0].isVirtual);
  EXPECT_EQ(displays[0].bounds, (Rect{{0, 0}, {1920, 1080}}));
  EXPECT_EQ(displays[0].mode, (DisplayMode{1920, 1080, 1920, 1080, 60.0}));
  EXPECT_EQ(this->server().rootSize(), (Size{1920, 1080}));
  EXPECT_EQ(this->server().maxRootSize(), (Size{8192, 4096}));
}

TYPED_TEST(DisplayContractTest, VirtualDisplayGoesRightOfTheDesktopAndGrowsTheRoot) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  EXPECT_TRUE(this->recorder_->waitFor(id, kChangeAdd));
  EXPECT_TRUE(this->recorder_->seen(id, kChangeBeginConfiguration));

  const auto info = this->server().display(id);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isVirtual);
  EXPECT_FALSE(info->isMain);
  EXPECT_EQ(info->bounds, (Rect{{1920, 0}, {2560, 1440}}));
  EXPECT_EQ(info->rootRect, info->bounds);
  EXPECT_EQ(this->server().rootSize(), (Size{4480, 1440}));
  EXPECT_EQ(this->server().modes(id).size(), 2u);
  EXPECT_EQ(this->server().mainDisplayID(), this->main_);
}

TYPED_TEST(DisplayContractTest, ResizeKeepsTheIDAndReportsTheModeChange) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  this->recorder_->clear();

  EXPECT_EQ(this->server().setMode(id, this->server().modes(id)[1]), DisplayError::none);
  EXPECT_TRUE(this->recorder_->waitFor(id, kChangeSetMode | kChangeDesktopShapeChanged));
  EXPECT_FALSE(this->recorder_->seen(id, kChangeRemove));
  EXPECT_FALSE(this->recorder_->seen(id, kChangeAdd));
  const auto info = this->server().display(id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bounds, (Rect{{1920, 0}, {1920, 1080}}));
  EXPECT_EQ(this->server().rootSize(), (Size{3840, 1080}));
  EXPECT_EQ(this->server().displays().size(), 2u);
}

TYPED_TEST(DisplayContractTest, HiDPIModesHaveTwiceThePixels) {
  auto virt = this->server().createVirtualDisplay(kDescriptor);
  ASSERT_TRUE(virt);
  ASSERT_EQ(virt->applySettings({true, {{1280, 720, 60.0}}}), DisplayError::none);
  const auto info = this->server().display(virt->displayID());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->mode, (DisplayMode{1280, 720, 2560, 1440, 60.0}));
  EXPECT_EQ(info->bounds.size, (Size{2560, 1440}));
}

TYPED_TEST(DisplayContractTest, MovingAVirtualDisplayToTheOriginMakesItMain) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  this->recorder_->clear();

  auto config = this->server().beginConfiguration();
  ASSERT_EQ(config.configureOrigin(id, {0, 0}), DisplayError::none);
  ASSERT_EQ(config.commit(), DisplayError::none);
  EXPECT_TRUE(this->recorder_->waitFor(id, kChangeSetMain));
  EXPECT_TRUE(this->recorder_->waitFor(this->main_, kChangeSetMain));
  EXPECT_EQ(this->server().mainDisplayID(), id);
  EXPECT_EQ(this->server().displays().front().id, id);
  EXPECT_EQ(this->server().display(this->main_)->bounds, (Rect{{-1920, 0}, {1920, 1080}}));

  auto back = this->server().beginConfiguration();
  ASSERT_EQ(back.configureOrigin(this->main_, {0, 0}), DisplayError::none);
  ASSERT_EQ(back.commit(), DisplayError::none);
  EXPECT_EQ(this->server().mainDisplayID(), this->main_);
  EXPECT_EQ(this->server().display(id)->bounds.origin, (Point{1920, 0}));
}

TYPED_TEST(DisplayContractTest, MirrorAndUnmirror) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  this->recorder_->clear();

  auto mirror = this->server().beginConfiguration();
  ASSERT_EQ(mirror.configureMirror(id, this->main_), DisplayError::none);
  ASSERT_EQ(mirror.commit(), DisplayError::none);
  EXPECT_TRUE(this->recorder_->waitFor(id, kChangeMirror));
  EXPECT_TRUE(this->server().isInMirrorSet(id));
  EXPECT_TRUE(this->server().isInMirrorSet(this->main_));
  const auto mirrored = this->server().display(id);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->mirrorOf, this->main_);
  EXPECT_EQ(mirrored->bounds, (Rect{{0, 0}, {1920, 1080}}));
  EXPECT_EQ(this->server().rootSize(), (Size{1920, 1080}));

  auto unmirror = this->server().beginConfiguration();
  ASSERT_EQ(unmirror.configureMirror(id, 0), DisplayError::none);
  ASSERT_EQ(unmirror.commit(), DisplayError::none);
  EXPECT_TRUE(this->recorder_->waitFor(id, kChangeUnMirror));
  EXPECT_FALSE(this->server().isInMirrorSet(id));
  EXPECT_EQ(this->server().display(id)->bounds, (Rect{{1920, 0}, {2560, 1440}}));
  EXPECT_EQ(this->server().rootSize(), (Size{4480, 1440}));
}

TYPED_TEST(DisplayContractTest, CancelledTransactionChangesNothing) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  const auto before = this->server().displays();

  auto config = this->server().beginConfiguration();
  ASSERT_EQ(config.configureMirror(id, this->main_), DisplayError::none);
  ASSERT_EQ(config.configureMode(id, this->server().modes(id)[1]), DisplayError::none);
  config.cancel();
  EXPECT_NE(config.commit(), DisplayError::none);
  { auto dropped = this->server().beginConfiguration(); dropped.configureOrigin(id, {0, 0}); }
  EXPECT_EQ(this->server().displays(), before);
}

TYPED_TEST(DisplayContractTest, RefusedChangesComeBackAsErrorsAndChangeNothing) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  const DisplayID main = this->main_;
  const DisplayID unknown = 999;
  const auto before = this->server().displays();
  const DisplayMode unlisted{1000, 700, 1000, 700, 60.0};

  struct Case {
    const char* what;
    ConfigurationChanges changes;
    DisplayError expected;
  };
  const Case cases[] = {
      {"unknown origin", {{{unknown, {0, 0}}}, {}, {}}, DisplayError::unknownDisplay},
      {"unknown mode", {{}, {}, {{unknown, unlisted}}}, DisplayError::unknownDisplay},
      {"unlisted mode", {{}, {}, {{id, unlisted}}}, DisplayError::invalidArgument},
      {"main display moved", {{{main, {100, 0}}}, {}, {}}, DisplayError::unsupported},
      {"left of the root", {{{id, {-2560, 0}}}, {}, {}}, DisplayError::unsupported},
      {"main mirrors ours", {{}, {{main, id}}, {}}, DisplayError::unsupported},
      {"past the maximum root", {{{id, {8000, 0}}}, {}, {}}, DisplayError::exceedsMaximumRoot},
  };
  for (const auto& c : cases) {
    auto config = this->server().beginConfiguration();
    DisplayError staged = DisplayError::none;
    for (const auto& [display, origin] : c.changes.origins) staged = config.configureOrigin(display, origin);
    for (const auto& [display, master] : c.changes.mirrors) staged = config.configureMirror(display, master);
    for (const auto& [display, mode] : c.changes.modes) staged = config.configureMode(display, mode);
    const DisplayError result = staged != DisplayError::none ? staged : config.commit();
    EXPECT_EQ(result, c.expected) << c.what;
  }
  EXPECT_EQ(this->server().setMode(unknown, unlisted), DisplayError::unknownDisplay);
  EXPECT_EQ(this->server().displays(), before);
  EXPECT_EQ(this->server().rootSize(), (Size{4480, 1440}));
}

TYPED_TEST(DisplayContractTest, VirtualDisplayThatCannotFitIsRefused) {
  auto tooWide = this->server().createVirtualDisplay({"wide", 8192, 2000});
  ASSERT_TRUE(tooWide);
  EXPECT_EQ(tooWide->applySettings({false, {{8192, 1080, 60.0}}}), DisplayError::exceedsMaximumRoot);
  EXPECT_FALSE(this->server().display(tooWide->displayID()));

  auto virt = this->server().createVirtualDisplay(kDescriptor);
  ASSERT_TRUE(virt);
  EXPECT_EQ(virt->applySettings({true, {{2600, 1440, 60.0}}}), DisplayError::invalidArgument);  // 5200 > 5120
  EXPECT_EQ(virt->applySettings({false, {}}), DisplayError::invalidArgument);
  EXPECT_EQ(virt->applySettings({false, {{0, 1080, 60.0}}}), DisplayError::invalidArgument);
  EXPECT_EQ(this->server().displays().size(), 1u);
  EXPECT_EQ(this->server().rootSize(), (Size{1920, 1080}));
}

TYPED_TEST(DisplayContractTest, DestroyingRemovesTheDisplayAndShrinksTheRoot) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  const DisplayID id = virt->displayID();
  virt.reset();
  EXPECT_TRUE(this->recorder_->waitFor(id, kChangeRemove));
  EXPECT_FALSE(this->server().display(id));
  EXPECT_EQ(this->server().rootSize(), (Size{1920, 1080}));

  auto next = this->showVirtual();
  ASSERT_TRUE(next);
  EXPECT_NE(next->displayID(), id);
}

TYPED_TEST(DisplayContractTest, ALostServerGivesErrorsNotCrashes) {
  auto virt = this->showVirtual();
  ASSERT_TRUE(virt);
  this->backend_.loseServer();
  EXPECT_EQ(this->server().beginConfiguration().commit(), DisplayError::serverUnavailable);
  EXPECT_TRUE(this->server().displays().empty());
  EXPECT_EQ(this->server().mainDisplayID(), 0u);
  EXPECT_EQ(this->server().setMode(virt->displayID(), {}), DisplayError::serverUnavailable);
  EXPECT_EQ(this->server().createVirtualDisplay(kDescriptor), nullptr);
  EXPECT_EQ(virt->applySettings(kTwoModes), DisplayError::serverUnavailable);
  EXPECT_EQ(this->server().rootSize(), (Size{}));
  virt.reset();
}

}  // namespace
}  // namespace qv::display::test
