#pragma once
// The menu commands whose work belongs to other parts of the sender (the update checker, diagnostics,
// the website, the settings window). An empty command leaves its menu item disabled.

#include <functional>

struct KXShellCommands {
  std::function<void()> checkForUpdates;
  std::function<void()> copyDiagnostics;
  std::function<void()> openPermissionsGuide;
  std::function<void()> contactSupport;
  std::function<void()> showSettings;
};
