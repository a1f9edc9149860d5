// What only the X11 backend does: follow monitors that other clients change, and show ours to them.

#include <gtest/gtest.h>

#include "tests/platform/display/display_backends.h"

namespace qv::display::test {
namespace {

TEST(X11DisplayServerTest, FollowsMonitorsThatOtherClientsAddAndDelete) {
  X11Backend backend;
  std::string error;
  ASSERT_TRUE(backend.start(&error)) << error;
  ReportRecorder recorder(backend.server());

  ASSERT_TRUE(backend.xrandr("--setmonitor OTHER 800/200x600/150+1920+0 none"));
  const DisplayID other = recorder.waitForAny(kChangeAdd);
  ASSERT_NE(other, 0u);
  const auto info = backend.server().display(other);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "OTHER");
  EXPECT_EQ(info->bounds, (Rect{{1920, 0}, {800, 600}}));
  EXPECT_FALSE(info->isVirtual);

  ASSERT_TRUE(backend.xrandr("--delmonitor OTHER"));
  EXPECT_TRUE(recorder.waitFor(other, kChangeRemove));
}

TEST(X11DisplayServerTest, VirtualDisplaysAreMonitorsOthersSee) {
  X11Backend backend;
  std::string error;
  ASSERT_TRUE(backend.start(&error)) << error;
  auto virt = backend.server().createVirtualDisplay({"iMac", 2560, 1440});
  ASSERT_TRUE(virt);
  ASSERT_EQ(virt->applySettings({false, {{2560, 1440, 60.0}, {1920, 1080, 60.0}}}), DisplayError::none);
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' QV-.*2560/.*x1440/.*+1920+0'"));

  ASSERT_EQ(backend.server().setMode(virt->displayID(), backend.server().modes(virt->displayID())[1]),
            DisplayError::none);
  // One monitor under a new name: listeners that miss a same-name change still see the resize.
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q 'Monitors: 2'"));
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' QV-.*-g2 1920/.*x1080/.*+1920+0'"));

  virt.reset();
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q 'Monitors: 1'"));
}


// The server lists user monitors before the output's own: with no primary, list order would make ours main.
TEST(X11DisplayServerTest, MainIsTheMonitorAtTheOriginWhenNoneIsPrimary) {
  X11Backend backend;
  std::string error;
  ASSERT_TRUE(backend.start(&error)) << error;
  ReportRecorder recorder(backend.server());
  const DisplayID stand = backend.server().mainDisplayID();
  ASSERT_TRUE(backend.xrandr("--delmonitor MAIN"));  // the output's own monitor, not primary, takes its place
  ASSERT_TRUE(recorder.waitFor(stand, kChangeRemove));
  const DisplayID output = recorder.waitForAny(kChangeAdd);
  ASSERT_NE(output, 0u);

  auto virt = backend.server().createVirtualDisplay({"iMac", 1920, 1080});
  ASSERT_TRUE(virt);
  ASSERT_EQ(virt->applySettings({false, {{1920, 1080, 60.0}}}), DisplayError::none);
  EXPECT_EQ(backend.server().mainDisplayID(), output);
  EXPECT_EQ(backend.server().display(virt->displayID())->bounds, (Rect{{1920, 0}, {1920, 1080}}));
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' QV-.* 1920/[0-9]*x1080/[0-9]*+1920+0 '"));

  // A second one stands flush right of everything shown.
  auto second = backend.server().createVirtualDisplay({"iMac", 1280, 720});
  ASSERT_TRUE(second);
  ASSERT_EQ(second->applySettings({false, {{1280, 720, 60.0}}}), DisplayError::none);
  EXPECT_EQ(backend.server().display(second->displayID())->bounds, (Rect{{3840, 0}, {1280, 720}}));
  EXPECT_EQ(backend.server().mainDisplayID(), output);
}

}  // namespace
}  // namespace qv::display::test
