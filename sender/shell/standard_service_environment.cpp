#include "sender/shell/standard_service_environment.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <stdexcept>

#include "sender/link/secure/secure_data_folder.h"
#include "sender/service/pairing_pin.h"
#include "sender/shell/dismiss_sheets.h"
#include "sender/shell/sender_automation.h"
#include "sender/shell/standard_session_environment.h"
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
  return environment;
}
