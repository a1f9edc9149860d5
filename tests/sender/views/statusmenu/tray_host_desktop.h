#pragma once
// The desktop the tray-host tests run on: a private Xvfb and a private session bus with the stand-in
// tray host registry, both in the environment before the application object is made.

#include <memory>

#include "tests/support/private_bus_daemon.h"
#include "tests/support/status_notifier_watcher.h"
#include "tests/support/xvfb_server.h"

struct TrayHostDesktop {
  std::unique_ptr<qv::test::XvfbServer> display;
  std::unique_ptr<qv::test::PrivateBusDaemon> bus;
  StatusNotifierWatcherStandIn watcher;
};

// Set up by the test program's main before the first test.
TrayHostDesktop& trayHostDesktop();
