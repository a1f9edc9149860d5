#include "sender/service/display_sender_service.h"

#include <utility>

#include "sender/texts/kz_ui_text.h"

namespace keys = kx_settings_keys;

KXDisplaySenderService::KXDisplaySenderService(KXServiceEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
  settings_.values = KXServiceSettings::load(*environment_.defaults, environment_.preferredLanguages());
  settings_.localPairingPIN = environment_.drawPairingPIN();
  startDiscovery();
  KZUIText::setCurrent(settings_.values.language);
  input_.inputRelayController = environment_.makeInputRelayController();
  input_.pasteboard = std::make_unique<KXGeneralPasteboard>();
  input_.lastClipboardChangeCount = input_.pasteboard->changeCount();
  subscribeToAddons();
  handleDiscoveredReceivers(discovery_.receiverDiscovery->receivers());
  refreshLocalInterfaces(true);
  environment_.addonStore->refresh();
  restorePersistedSessions();
  updateInputRelayController();
  scheduleOfflineSelectionFallbackSettle();
  updateSenderPresenceAdvertisement();
  environment_.observeActivation(this, [this] { raisePrivacyPermissionsRevision(); });
  if (environment_.watchInterfaceChanges) {
    environment_.watchInterfaceChanges([self = QPointer(this)] {
      if (self) self->refreshLocalInterfaces(false);
    });
  }
}

void KXDisplaySenderService::startDiscovery() {
  const KXSessionEnvironment sessions = environment_.sessionEnvironment();
  discovery_.identityStore = sessions.identityStore;
  discovery_.hostName = sessions.hostName;
  discovery_.presence = std::make_unique<KXSenderPresenceAdvertiser>(environment_.serviceDiscovery);
  discovery_.receiverDiscovery = std::make_unique<KXReceiverDiscovery>(environment_.serviceDiscovery);
  connect(discovery_.receiverDiscovery.get(), &KXReceiverDiscovery::receiversChanged, this,
          [this] { handleDiscoveredReceivers(discovery_.receiverDiscovery->receivers()); });
}

KXDisplaySenderService::~KXDisplaySenderService() {
  // The sessions go first: their stops may still ask their host.
  // Out of the list before they go, so that nothing they trigger while stopping walks a freed session.
  for (auto& [id, subscription] : sessions_.sessionCancellables) disconnect(subscription);
  const std::vector<KXDisplaySenderSession*> sessions = std::exchange(sessions_.sessions, {});
  for (KXDisplaySenderSession* session : sessions) delete session;
  stopClipboardMonitoring();
  if (input_.inputRelayController) input_.inputRelayController->stop();
  if (discovery_.offlineFallbackSettle) environment_.scheduler->cancel(*discovery_.offlineFallbackSettle);
}

void KXDisplaySenderService::storeSetting(bool& field, bool value, const char* key,
                                          void (KXDisplaySenderService::*signal)()) {
  field = value;
  environment_.defaults->set(key, value);
  emit(this->*signal)();
}

void KXDisplaySenderService::storeSessionSetting(bool& field, bool value, const char* key,
                                                 void (KXDisplaySenderService::*signal)(),
                                                 void (KXDisplaySenderSession::*apply)(bool)) {
  storeSetting(field, value, key, signal);
  for (KXDisplaySenderSession* session : sessions_.sessions) (session->*apply)(value);
  emit changed();
}

void KXDisplaySenderService::setLanguage(KXDisplaySenderLanguage language) {
  settings_.values.language = language;
  emit languageChanged();
  KZUIText::setCurrent(language);
  environment_.defaults->set(std::string(kLanguageDefaultsKey), std::string(language.rawValue()));
  for (KXDisplaySenderSession* session : sessions_.sessions) {
    session->setLanguage(language);
    session->refreshLocalizedText();
  }
  pushLanguageToConnectedSessions();
  emit changed();
}

void KXDisplaySenderService::setShowsMenuBarIcon(bool shows) {
  storeSetting(settings_.values.showsMenuBarIcon, shows, keys::kShowsMenuBarIcon,
               &KXDisplaySenderService::showsMenuBarIconChanged);
}

void KXDisplaySenderService::setLargeCursor(bool large) {
  storeSessionSetting(settings_.values.largeCursor, large, keys::kLargeCursor,
                      &KXDisplaySenderService::largeCursorChanged, &KXDisplaySenderSession::setLargeCursor);
}

void KXDisplaySenderService::setPreventDisplaySleep(bool prevent) {
  storeSessionSetting(settings_.values.preventDisplaySleep, prevent, keys::kPreventDisplaySleep,
                      &KXDisplaySenderService::preventDisplaySleepChanged,
                      &KXDisplaySenderSession::setPreventDisplaySleep);
}

void KXDisplaySenderService::setAutoRestartOnWake(bool restart) {
  storeSessionSetting(settings_.values.autoRestartOnWake, restart, keys::kAutoRestartOnWake,
                      &KXDisplaySenderService::autoRestartOnWakeChanged, &KXDisplaySenderSession::setAutoRestartOnWake);
}

void KXDisplaySenderService::setAllowReceiverConnectTrigger(bool allow) {
  storeSetting(settings_.values.allowReceiverConnectTrigger, allow, keys::kAllowReceiverConnectTrigger,
               &KXDisplaySenderService::allowReceiverConnectTriggerChanged);
  updateSenderPresenceAdvertisement();
  emit changed();
}

void KXDisplaySenderService::setVerboseDisplayLogging(bool verbose) {
  storeSessionSetting(settings_.values.verboseDisplayLogging, verbose, keys::kVerboseDisplayLogging,
                      &KXDisplaySenderService::verboseDisplayLoggingChanged,
                      &KXDisplaySenderSession::setVerboseDisplayLogging);
}

void KXDisplaySenderService::setAudioEnabled(bool enabled) {
  // Sessions keep their own audio flag; this is the one new sessions start with.
  storeSetting(settings_.values.audioEnabled, enabled, keys::kAudioEnabled,
               &KXDisplaySenderService::audioEnabledChanged);
  emit changed();
}

void KXDisplaySenderService::setBrightnessKeysAdjustIMac(bool adjust) {
  storeSetting(settings_.values.brightnessKeysAdjustIMac, adjust, keys::kBrightnessKeysEnabled,
               &KXDisplaySenderService::brightnessKeysAdjustIMacChanged);
  scheduleBrightnessKeysUpdate();
}

void KXDisplaySenderService::coalesce(bool& scheduled, void (KXDisplaySenderService::*work)()) {
  if (scheduled) return;
  scheduled = true;
  environment_.scheduler->schedule(qv::dispatch::Duration::zero(), [self = QPointer(this), &scheduled, work] {
    if (!self) return;
    scheduled = false;
    (self->*work)();
  });
}
