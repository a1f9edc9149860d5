#include "sender/shell/standard_service_environment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QLocale>
#include <QPointer>
#include <stdexcept>

#include "platform/privacy/privacy_x11.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/link/secure/secure_data_folder.h"
#include "sender/session/display_sender_session.h"
#include "sender/service/interface_change_watcher.h"
#include "sender/service/types/local_links.h"
#include "sender/service/pairing_pin.h"
#include "sender/shell/dismiss_sheets.h"
#include "sender/shell/sender_automation.h"
#include "sender/shell/standard_session_environment.h"
#include "sender/shell/unbuilt_service_facets.h"
#include "sender/shell/unbuilt_session_facets.h"

namespace {

std::vector<std::string> systemLanguages() {
  std::vector<std::string> out;
  for (const QString& language : QLocale::system().uiLanguages()) out.push_back(language.toStdString());
  return out;
}

KXAddonStore& processAddonStore() {
  static QPointer<KXAddonStore> store;
  if (!store) {
    const auto data = KZSecureDataFolder::defaultDirectory();
    if (!data) throw std::runtime_error("no home folder for the add-ons");
    store = new KXAddonStore(qv::defaults::Domain::standard(), *data / "Addons", KXAddonStore::defaultResourceFolders(),
                             QCoreApplication::instance());
  }
  return *store;
}

// Open dialogs are dismissed first, as sheets would be, so that nothing holds the quit back. exit() rather
// than quit(): quit() first asks every window to close, and the main window only hides on close.
void rejectDialogsAndQuit() {
  kxDismissAllAttachedSheets();
  QCoreApplication::exit(0);
}

void observeActivation(QObject* context, std::function<void()> activated) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) return;
  QObject::connect(application, &QGuiApplication::applicationStateChanged, context,
                   [activated = std::move(activated)](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) activated();
                   });
}

bool startThisProgramAgain() {
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}

// The avahi client of the process; none when it cannot be made (discovery and presence then do nothing).
qv::dnssd::Registry* processServiceDiscovery() {
  static const std::unique_ptr<qv::dnssd::Registry> registry = [] {
    auto created = qv::dnssd::makeAvahiRegistry(qv::dispatch::onMain);
    if (auto* error = std::get_if<qv::dnssd::Error>(&created)) {
      qv::log::Logger("com.quorvastine.sender", "discovery").error("no service discovery: " + error->message);
      return std::unique_ptr<qv::dnssd::Registry>();
    }
    return std::move(std::get<std::unique_ptr<qv::dnssd::Registry>>(created));
  }();
  return registry.get();
}

// The watcher lives as long as the application.
void watchInterfaceChanges(std::function<void()> onChange) {
  auto* watcher =
      new KXInterfaceChangeWatcher(qv::dispatch::MainThreadScheduler::instance(), QCoreApplication::instance());
  watcher->start(std::move(onChange));
}

}  // namespace

KXServiceEnvironment kxStandardServiceEnvironment() {
  KXServiceEnvironment environment;
  environment.scheduler = &qv::dispatch::MainThreadScheduler::instance();
  environment.defaults = &qv::defaults::Domain::standard();
  environment.preferredLanguages = systemLanguages;
  environment.drawPairingPIN = kxDrawPairingPIN;
  environment.addonStore = &processAddonStore();
  environment.brightnessKeys = &kxUnbuiltBrightnessKeys();
  environment.sessionEnvironment = kxStandardSessionEnvironment;
  environment.suspendAutomaticReconnect = [](std::string_view reason) {
    KXSenderAutomation::suspendAutomaticReconnect(std::nullopt, reason);
  };
  environment.terminate = rejectDialogsAndQuit;
  environment.makeInputRelayController = kxUnbuiltInputRelayController;
  environment.beginActivity = [](const std::string& reason) { return qv::power::beginActivity(reason, true); };
  static qv::privacy::X11PrivacyAccess privacy;
  environment.privacy = &privacy;
  static qv::settingspane::DesktopSettingsPanes panes;
  environment.settingsPanes = &panes;
  environment.showPermissionAssistant = kxUnbuiltPermissionAssistant;
  environment.observeActivation = observeActivation;
  environment.startNewInstance = startThisProgramAgain;
  environment.detectLocalInterfaces = [] {
    return detectSystemLocalInterfaces(qv::dispatch::MainThreadScheduler::instance().clock().now());
  };
  environment.watchInterfaceChanges = watchInterfaceChanges;
  environment.serviceDiscovery = processServiceDiscovery();
  environment.adoptDirectCableSettings = [](KXDisplaySenderSession& session, int panelWidth, int panelHeight) {
    session.adoptDirectCableSettingsIfUnconfigured(panelWidth, panelHeight);
  };
  return environment;
}
