// qv-session-driver: one real sender session for interop and end-to-end tests. See session_driver.h.
#include <QGuiApplication>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "driver_options.h"
#include "session_driver.h"

int main(int argc, char** argv) {
  auto parsed = parseDriverOptions(argc, argv);
  if (const std::string* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "qv-session-driver: %s\n%s\n", error->c_str(), kDriverUsage);
    return 2;
  }
  if (std::get<DriverOptions>(parsed).help) {
    std::printf("%s\n", kDriverUsage);
    return 0;
  }
  std::string pin;
  try {
    pin = pairingPIN(std::get<DriverOptions>(parsed));
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "qv-session-driver: %s\n", error.what());
    return 2;
  }
  // The session puts the receiver's clipboard on this process's clipboard; no display is needed for it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  SessionDriver driver(std::get<DriverOptions>(std::move(parsed)), std::move(pin));
  driver.start();
  return application.exec();
}
