#include "platform/settingspane/settings_pane.h"

#include <gtest/gtest.h>

namespace qv::settingspane {
namespace {

TEST(SettingsPanes, TheFirstKnownDesktopOfTheListChoosesTheProgram) {
  struct Case {
    const char* desktops;
    Pane pane;
    std::vector<std::string> command;
  };
  const std::vector<Case> cases = {
      {"GNOME", Pane::accessibility, {"gnome-control-center", "universal-access"}},
      {"ubuntu:GNOME", Pane::screenRecording, {"gnome-control-center", "privacy"}},
      {"KDE", Pane::accessibility, {"systemsettings", "kcm_access"}},
      {"KDE", Pane::inputMonitoring, {"systemsettings"}},
      {"X-Cinnamon:XFCE", Pane::accessibility, {"xfce4-accessibility-settings"}},
      {"XFCE", Pane::screenRecording, {"xfce4-settings-manager"}},
      {"X-Generic", Pane::inputMonitoring, {}},
      {"", Pane::accessibility, {}},
      {"gnome", Pane::accessibility, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(settingsCommand(c.desktops, c.pane), c.command) << c.desktops;
}

}  // namespace
}  // namespace qv::settingspane
