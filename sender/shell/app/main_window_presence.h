#pragma once
// Whether the sender shows as a regular window or only as its status-bar item. Closing the main window
// never quits: it hides the window when the status-bar icon is on and a tray host draws it, and otherwise
// minimizes it, so that the sender is never left with neither a window nor a tray item. Main thread.

#include <QWidget>
#include <functional>

class KXMainWindowPresence {
 public:
  KXMainWindowPresence() = delete;

  enum class Policy { regular, accessory };
  static constexpr const char* kMainWindowName = "main";

  // The first top-level widget whose object name is exactly "main"; none when there is none.
  static QWidget* mainWindow();

  // Installs the close handling on the main window once; `menuBarIconVisible` is read at each close.
  // Later calls do nothing.
  static void observeMainWindowClose(std::function<bool()> menuBarIconVisible);

  // Makes the policy regular and brings the main window forward; false when there is no main window.
  static bool show();

  static Policy policy();
  // Called when the main window is shown by other means (the policy becomes regular again).
  static void mainWindowShown();

  // Whether a tray host can draw the status-bar item; QSystemTrayIcon's answer unless replaced (tests).
  static void setTrayAvailability(std::function<bool()> available);
  static bool trayAvailable();
};
