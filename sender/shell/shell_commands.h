#pragma once
// The menu commands whose work belongs to other parts of the sender (the update checker, diagnostics,
// the website). An empty command leaves its menu item disabled.

#include <functional>

struct KXShellCommands {
  std::function<void()> checkForUpdates;
  std::function<void()> copyDiagnostics;
  std::function<void()> openPermissionsGuide;
  std::function<void()> contactSupport;
};
