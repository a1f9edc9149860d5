// GoogleTest main for the tests against a tray host: Qt reads the display and the session bus once, when
// the application object is made and when the tray is first asked for, so both are set up first.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "tests/sender/views/statusmenu/tray_host_desktop.h"

TrayHostDesktop& trayHostDesktop() {
  static TrayHostDesktop desktop;
  return desktop;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  TrayHostDesktop& desktop = trayHostDesktop();
  std::string error;
  desktop.display = qv::test::XvfbServer::start({}, &error);
  if (desktop.display) desktop.bus = qv::test::PrivateBusDaemon::start(&error);
  if (!desktop.bus) {
    std::fprintf(stderr, "no private desktop: %s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", desktop.display->display().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", desktop.bus->address().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QT_QPA_PLATFORMTHEME", "generic", 1);  // the theme that looks for a StatusNotifierWatcher
  unsetenv("XDG_CURRENT_DESKTOP");

  QApplication app(argc, argv);
  const QString watcherError = desktop.watcher.start(QString::fromStdString(desktop.bus->address()));
  if (!watcherError.isEmpty()) {
    std::fprintf(stderr, "no tray host registry: %s\n", qPrintable(watcherError));
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  desktop.watcher.stop();
  return result;
}
