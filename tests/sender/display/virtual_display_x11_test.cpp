// The virtual display on a private Xvfb: a RandR monitor of the receiver's size right of the main one,
// moved by the extended configuration, removed with the root shrunk back when it goes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "sender/display/desktop_configuration.h"
#include "sender/display/receiver_backed_virtual_display_session.h"
#include "tests/platform/display/display_backends.h"

namespace {

using namespace qv::display;

TEST(VirtualDisplayX11Test, AppearsAsAMonitorRightOfTheMainOneMovesAndGoes) {
  test::X11Backend backend;
  std::string error;
  ASSERT_TRUE(backend.start(&error)) << error;
  char pattern[] = "/tmp/qv-display-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  qv::defaults::Domain defaults("com.quorvastine.sender", folder);
  KXVirtualDisplayModeMemory memory(backend.server(), defaults, [](std::function<void()> work) { work(); });
  const auto noWait = [](double) {};
  ReceiverBackedVirtualDisplaySession display(backend.server(), memory, noWait);

  KXMonitorDisplayProfile profile;
  profile.receiverName = "Studio";
  profile.panelWidth = 2560;
  profile.panelHeight = 1440;
  profile.modeWidth = 2560;
  profile.modeHeight = 1440;
  profile.refreshRate = 60;
  ASSERT_TRUE(display.create(profile, std::nullopt, std::nullopt, {0x6011, 0x20270102, "Quorvastine"}, "r|2560x1440"));
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' QV-.* 2560/[0-9]*x1440/[0-9]*+1920+0'"));
  EXPECT_EQ(backend.server().rootSize(), (Size{4480, 1440}));

  KXDesktopConfiguration configuration(backend.server(), noWait);
  KXExtendedDesktopRequest request;
  request.virtualDisplayID = display.displayID();
  request.offset = KZPoint{1920, 200};
  ASSERT_TRUE(configuration.configureExtendedDesktop(request).configured);
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q ' QV-.* 2560/[0-9]*x1440/[0-9]*+1920+200'"));

  display.destroy();
  EXPECT_TRUE(backend.xrandr("--listmonitors | grep -q 'Monitors: 1'"));
  EXPECT_EQ(backend.server().rootSize(), (Size{1920, 1080}));
  std::filesystem::remove_all(folder);
}

}  // namespace
