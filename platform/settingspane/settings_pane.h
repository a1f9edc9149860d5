#pragma once
// Opening the part of the desktop's settings where the user grants what the sender needs. The desktop is
// told by XDG_CURRENT_DESKTOP; where no settings program is known the pane is only logged.

#include <string>
#include <string_view>
#include <vector>

namespace qv::settingspane {

enum class Pane { accessibility, screenRecording, inputMonitoring };

std::string_view name(Pane pane);

class SettingsPanes {
 public:
  virtual ~SettingsPanes() = default;
  // Never fails: a program that does not start is logged.
  virtual void open(Pane pane) = 0;
};

// The program and its arguments that show `pane` on the first desktop of `currentDesktops` (the
// colon-separated XDG_CURRENT_DESKTOP list) that has a known settings program; empty when none has.
std::vector<std::string> settingsCommand(std::string_view currentDesktops, Pane pane);

class DesktopSettingsPanes final : public SettingsPanes {
 public:
  void open(Pane pane) override;
};

}  // namespace qv::settingspane
