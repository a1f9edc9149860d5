// What only the X11 backend does: follow monitors that other clients change, and show ours to them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/display/monitor_owner.h"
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

int pidMax() {
  int value = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> value;
  return value;
}

TEST(X11DisplayServerTest, MonitorNamesTellWhetherTheirProcessStillRuns) {
  // A child that exited but is not yet reaped: its pid is still listed, but it runs no more.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  siginfo_t exited{};
  ASSERT_EQ(waitid(P_PID, dead, &exited, WEXITED | WNOWAIT), 0);
  const std::string self = std::to_string(getpid());
  const struct {
    std::string name;
    bool leftover;
  } cases[] = {
      {"QV-" + std::to_string(pidMax()) + "-3-g1", true},  // beyond any pid
      {"QV-" + std::to_string(dead) + "-3-g2", true},
      {"QV-" + self + "-3-g1", false},
      {ownMonitorName(3, 1), false},
      {"QV-" + self, false},
      {"QV--3-g1", false},
      {"QV-x-3-g1", false},
      {"OTHER", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLeftoverMonitorName(c.name), c.leftover) << c.name;
  waitpid(dead, nullptr, 0);
}

TEST(X11DisplayServerTest, OpeningRemovesOnlyTheMonitorsOfEndedProcesses) {
  X11Backend backend;
  std::string error;
  ASSERT_TRUE(backend.start(&error)) << error;
  const std::string leftover = "QV-" + std::to_string(pidMax()) + "-1-g1";
  const std::string live = "QV-" + std::to_string(getpid()) + "-9-g1";
  ASSERT_TRUE(backend.xrandr("--setmonitor " + leftover + " 800/200x600/150+1920+0 none"));
  ASSERT_TRUE(backend.xrandr("--setmonitor " + live + " 800/200x600/150+2720+0 none"));
  ASSERT_TRUE(backend.xrandr("--setmonitor OTHER 800/200x600/150+3520+0 none"));

  const auto next = X11DisplayServer::open(backend.display(), &error);
  ASSERT_TRUE(next) << error;
  EXPECT_FALSE(backend.xrandr("--listmonitors | grep -q ' " + leftover + " '"));
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' " + live + " '"));
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' OTHER '"));
  EXPECT_EQ(next->displays().size(), 3u);
}

TEST(X11DisplayServerTest, DialsAgainWhenTheServerComesBackOnTheSameDisplay) {
  X11Backend backend;
  std::string error;
  ASSERT_TRUE(backend.start(&error)) << error;
  ReportRecorder recorder(backend.server());
  const DisplayID main = backend.server().mainDisplayID();
  auto virt = backend.server().createVirtualDisplay({"iMac", 2560, 1440});
  ASSERT_TRUE(virt);
  ASSERT_EQ(virt->applySettings({false, {{2560, 1440, 60.0}}}), DisplayError::none);

  ASSERT_TRUE(backend.restartServer(&error)) << error;
  ASSERT_TRUE(recorder.waitFor(main, kChangeRemove));
  recorder.clear();

  // The next call connects to the new server: the same displays under the same IDs, ours shown again
  // once set up again.
  const auto displays = backend.server().displays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0].id, main);
  EXPECT_TRUE(recorder.seen(main, kChangeAdd));
  ASSERT_EQ(virt->applySettings({false, {{2560, 1440, 60.0}}}), DisplayError::none);
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' QV-.* 2560/[0-9]*x1440/[0-9]*+1920+0 '"));

  // It keeps following the new server.
  recorder.clear();
  ASSERT_TRUE(backend.xrandr("--setmonitor OTHER 800/200x600/150+0+1080 none"));
  const DisplayID other = recorder.waitForAny(kChangeAdd);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(backend.server().display(other)->name, "OTHER");
  virt.reset();
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q 'Monitors: 2'"));
}

}  // namespace
}  // namespace qv::display::test
