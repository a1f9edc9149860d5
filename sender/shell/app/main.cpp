// The sender program: answers "--help", "--version" and "--permission-status" and refuses an unknown option
// before anything else, refuses to start without a display, then holds the one instance of this user or hands its arguments to the running one.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/dispatch/clock.h"
#include "sender/service/display_sender_service.h"
#include "sender/shell/app/app_support.h"
#include "sender/shell/app/command_line.h"
#include "sender/shell/app/permission_status.h"
#include "sender/shell/app/sender_application.h"
#include "sender/shell/app/session_summary_view.h"
#include "sender/shell/app/single_instance.h"
#include "sender/shell/automation/sender_automation.h"
#include "sender/shell/automation/sender_dbus_actions.h"
#include "sender/shell/wiring/standard_service_environment.h"
#include "sender/shell/wiring/unbuilt_session_facets.h"
#include "sender/views/displays/displays_settings.h"

namespace {

bool hasDisplayPlatform() {
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

KXDisplaySenderApp::Options standardOptions() {
  KXDisplaySenderApp::Options options;
  options.defaults = &qv::defaults::Domain::standard();
  options.applicationSupport = KZAppSupport::baseURL();
  options.serviceEnvironment = kxStandardServiceEnvironment;
  options.content = [](KXDisplaySenderService& service, QWidget* parent) {
    return new KXSessionSummaryView(service, parent);
  };
  options.serviceReady = [](KXDisplaySenderService& service) {
    KXSenderAutomation::Environment automation;
    automation.service = &service;
    automation.scheduler = &qv::dispatch::MainThreadScheduler::instance();
    automation.jitter = [] {
      static std::mt19937 random{std::random_device{}()};
      return std::uniform_real_distribution<double>(-1.0, 1.0)(random);
    };
    KXSenderAutomation::install(std::move(automation));
    KXSenderDBusActions::publish(service, QDBusConnection::sessionBus(), &service);
  };
  options.launchArguments = KXSenderAutomation::handleProcessArguments;
  options.handedOverArguments = KXSenderAutomation::handleHandedOverArguments;
  options.audio = kxUnbuiltAudioRelay();
  options.camera = kxUnbuiltCameraRelay();
  options.openDisplaysSettings = KZDisplaysSettings::open;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const KXCommandLineAnswer answer = kxReadCommandLine({arguments.begin() + 1, arguments.end()});
  if (std::holds_alternative<KXCommandLineHelp>(answer)) {
    std::fputs(kxCommandLineUsage().c_str(), stdout);
    return 0;
  }
  if (std::holds_alternative<KXCommandLineVersion>(answer)) {
    std::fputs(kxCommandLineVersion().c_str(), stdout);
    return 0;
  }
  if (const auto* unusable = std::get_if<KXCommandLineUnusable>(&answer)) {
    std::fprintf(stderr, "quorvastine: %s\n%s", unusable->reason.c_str(), kxCommandLineUsage().c_str());
    return 2;
  }
  if (kxAsksPermissionStatus(arguments)) {
    std::printf("%s\n", kxCurrentPermissionStatusLine().c_str());
    std::fflush(stdout);
    return 0;
  }
  if (!hasDisplayPlatform()) {
    std::fprintf(stderr, "quorvastine: no display to show windows on (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n");
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("quorvastine");
  QApplication::setQuitOnLastWindowClosed(false);

  const std::optional<std::filesystem::path> folder = KXSingleInstance::defaultFolder();
  if (!folder) {
    std::fprintf(stderr, "quorvastine: no runtime or home folder for the instance lock\n");
    return 1;
  }
  KXSingleInstance instance(*folder, qv::dispatch::MainThreadScheduler::instance());
  switch (instance.claim(QApplication::arguments().mid(1))) {
    case KXSingleInstance::Claim::handedOff:
      return 0;
    case KXSingleInstance::Claim::failed:
      return 1;
    case KXSingleInstance::Claim::first:
      break;
  }
  KXDisplaySenderApp sender(QApplication::arguments(), instance, standardOptions());
  return QApplication::exec();
}
