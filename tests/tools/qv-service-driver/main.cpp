// qv-service-driver: the real sender service for end-to-end tests. See service_driver.h.
#include <QApplication>
#include <cstdio>

#include "service_driver.h"

int main(int argc, char** argv) {
  const auto options = parseServiceDriverOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "qv-service-driver: %s\n", kServiceDriverUsage);
    return 2;
  }
  if (options->help) {
    std::printf("%s\n", kServiceDriverUsage);
    return 0;
  }
  // On a desktop the driver uses its clipboard (clipboard sync); without one it runs offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ServiceDriver driver(*options);
  if (!driver.start()) return 1;
  return application.exec();
}
