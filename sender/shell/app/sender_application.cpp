#include "sender/shell/app/sender_application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "platform/dispatch/clock.h"
#include "platform/log/log.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/service/display_sender_service.h"
#include "sender/shell/app/app_location.h"
#include "sender/shell/app/dismiss_sheets.h"
#include "sender/shell/app/legacy_compat.h"
#include "sender/shell/app/main_window_presence.h"
#include "sender/shell/app/quit_signals.h"
#include "sender/shell/app/remote_desktop_viewers.h"
#include "sender/shell/app/single_instance.h"
#include "sender/shell/app/tray_host.h"
#include "sender/shell/automation/automation_request.h"
#include "sender/views/statusmenu/reduce_motion_setting.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "shell");
  return instance;
}

std::string logText(const QStringList& arguments) {
  return kzPeerLogText(kxArgumentsJson(arguments).toStdString());
}

}  // namespace

KXDisplaySenderApp::KXDisplaySenderApp(const QStringList& arguments, KXSingleInstance& instance, Options options,
                                       QObject* parent)
    : QObject(parent), arguments_(arguments), instance_(instance), options_(std::move(options)) {
  if (options_.applicationSupport) KZLegacyCompat::importOnce(*options_.applicationSupport, *options_.defaults);
  service_ = new KXDisplaySenderService(withRoleHandedToNewInstance(options_.serviceEnvironment()), this);
  if (options_.serviceReady) options_.serviceReady(*service_);
  makeStatusItemController();
  new KXTrayHost([this] { statusItemController_->trayHostAppeared(); }, this);
  options_.launchArguments(arguments_.mid(1));
  if (options_.settingsContent) {
    settingsWindow_ = std::make_unique<KXSettingsWindow>(*service_, options_.settingsContent);
    options_.commands.showSettings = [window = settingsWindow_.get()] { window->show(); };
  }

  instance_.setQuittingProbe([this] { return service_->userQuitPending() || QCoreApplication::closingDown(); });
  connect(&instance_, &KXSingleInstance::requestReceived, this, &KXDisplaySenderApp::handleRequest);
  connect(KXQuitSignals::install(this), &KXQuitSignals::quitRequested, this, &KXDisplaySenderApp::handleQuitEvent);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::commitDataRequest, this, &KXDisplaySenderApp::handleQuitEvent);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &KXDisplaySenderApp::willTerminate);

  showMainWindow();
  QTimer::singleShot(0, this, &KXDisplaySenderApp::finishLaunching);
}

KXDisplaySenderApp::~KXDisplaySenderApp() {
  statusItemController_.reset();
  delete mainWindow_.data();
}

// The new instance must find the lock free, or it would hand its launch to this dying one.
KXServiceEnvironment KXDisplaySenderApp::withRoleHandedToNewInstance(KXServiceEnvironment environment) {
  environment.startNewInstance = [this, start = std::move(environment.startNewInstance)] {
    instance_.releaseRole();
    if (start && start()) return true;
    instance_.reclaimRole();
    return false;
  };
  return environment;
}

void KXDisplaySenderApp::makeStatusItemController() {
  reduceMotion_ = std::make_unique<KXReduceMotionSetting>();
  KXDisplaySenderStatusItemController::Environment environment;
  environment.scheduler = &qv::dispatch::MainThreadScheduler::instance();
  environment.commands = options_.commands;
  environment.reduceMotion = [setting = reduceMotion_.get()] { return setting->reduceMotion(); };
  environment.remoteDesktopViewerRunning = [] { return kxRemoteDesktopViewerRunning(); };
  environment.openDisplaysSettings = options_.openDisplaysSettings;
  environment.trayAvailable = &KXMainWindowPresence::trayAvailable;
  environment.mainWindowHidden = [] { return KXMainWindowPresence::policy() != KXMainWindowPresence::Policy::regular; };
  environment.showMainWindow = &KXMainWindowPresence::show;
  statusItemController_ = std::make_unique<KXDisplaySenderStatusItemController>(*service_, std::move(environment));
}

void KXDisplaySenderApp::showMainWindow() {
  mainWindow_ = new KXMainWindow(*service_, options_.content, options_.commands);
  connect(mainWindow_, &KXMainWindow::shown, this, [this] {
    KXMainWindowPresence::mainWindowShown();
    statusItemController_->activate();
    KXMainWindowPresence::observeMainWindowClose([this] { return service_->showsMenuBarIcon(); });
  });
  mainWindow_->show();
}

void KXDisplaySenderApp::finishLaunching() {
  logger().notice("launch: finished");
  statusItemController_->activate();
  resetDevicesIfIdle();
  // A launch driven by arguments never shows the location alert; one that only opens URLs counts as without.
  const QStringList given = arguments_.mid(1);
  if (!std::all_of(given.begin(), given.end(), KXAutomationInput::isAutomationURL)) return;
  qv::dispatch::MainThreadScheduler::instance().schedule(kLocationCheckDelay, [guard = QPointer(this)] {
    if (guard) guard->checkAppLocation();
  });
}

void KXDisplaySenderApp::resetDevicesIfIdle() {
  if (service_->anyConnected()) return;
  options_.audio->restoreBuiltInAudioIfStuckOnVirtualDevice();
  options_.audio->setVirtualDeviceConnected(false);
  options_.camera->stopDemandMonitoring(true);
}

void KXDisplaySenderApp::checkAppLocation() {
  const KZAppLocation::Location location = KZAppLocation::of(
      QCoreApplication::applicationFilePath().toStdString(), QDir::homePath().toStdString(),
      [](const std::string& path) { return std::filesystem::exists(path); });
  KZAppLocation::Actions actions;
  actions.openFolder = [](const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  };
  actions.startCopy = [this](const std::filesystem::path& program) {
    instance_.releaseRole();
    if (!QProcess::startDetached(QString::fromStdString(program.string()), {})) {
      logger().error("launch: could not start " + program.string());
      instance_.reclaimRole();
    }
  };
  actions.quit = [this] { service_->quitAfterUserRequest(); };
  KZAppLocation::checkAtLaunch(location, service_->language(), actions);
}

void KXDisplaySenderApp::reopen() {
  if (KXMainWindowPresence::show()) return;
  showMainWindow();
}

void KXDisplaySenderApp::handleRequest(const QStringList& arguments) {
  logger().notice("instance: request from a later launch: " + logText(arguments));
  if (arguments.isEmpty()) {
    reopen();
    return;
  }
  options_.handedOverArguments(arguments);
}

void KXDisplaySenderApp::handleQuitEvent() {
  kxDismissAllAttachedSheets();
  service_->quitAfterUserRequest();
}

void KXDisplaySenderApp::willTerminate() {
  options_.audio->restoreBuiltInAudioIfStuckOnVirtualDevice();
  options_.audio->setVirtualDeviceConnected(false);
  options_.camera->stopDemandMonitoring(true);
  logger().notice("quit: virtual audio and camera devices marked disconnected");
}
