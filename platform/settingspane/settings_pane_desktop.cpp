#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "platform/log/log.h"
#include "platform/settingspane/settings_pane.h"

namespace qv::settingspane {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("com.quorvastine.platform", "settingspane");
  return instance;
}

std::vector<std::string> commandFor(std::string_view desktop, Pane pane) {
  if (desktop == "GNOME" || desktop == "Unity" || desktop == "Budgie") {
    return {"gnome-control-center", pane == Pane::accessibility ? "universal-access" : "privacy"};
  }
  if (desktop == "KDE") {
    if (pane == Pane::accessibility) return {"systemsettings", "kcm_access"};
    return {"systemsettings"};
  }
  if (desktop == "XFCE") {
    if (pane == Pane::accessibility) return {"xfce4-accessibility-settings"};
    return {"xfce4-settings-manager"};
  }
  return {};
}

}  // namespace

std::string_view name(Pane pane) {
  switch (pane) {
    case Pane::accessibility:
      return "accessibility";
    case Pane::screenRecording:
      return "screen recording";
    case Pane::inputMonitoring:
      break;
  }
  return "input monitoring";
}

std::vector<std::string> settingsCommand(std::string_view currentDesktops, Pane pane) {
  while (!currentDesktops.empty()) {
    const std::size_t colon = currentDesktops.find(':');
    std::vector<std::string> command = commandFor(currentDesktops.substr(0, colon), pane);
    if (!command.empty()) return command;
    currentDesktops = colon == std::string_view::npos ? std::string_view() : currentDesktops.substr(colon + 1);
  }
  return {};
}

void DesktopSettingsPanes::open(Pane pane) {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  const std::vector<std::string> command = settingsCommand(desktops != nullptr ? desktops : "", pane);
  if (command.empty()) {
    logger().notice("settings pane " + std::string(name(pane)) +
                    ": no settings program known for this desktop; grant it in the desktop's own settings");
    return;
  }
  QStringList arguments;
  for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  if (!QProcess::startDetached(QString::fromStdString(command[0]), arguments)) {
    logger().error("settings pane " + std::string(name(pane)) + ": " + command[0] + " did not start");
  }
}

}  // namespace qv::settingspane
