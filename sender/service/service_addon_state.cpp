// The sessions follow the enabled add-ons: the store's list copied, capabilities applied, add-ons switched on.
#include <QPointer>

#include "sender/service/display_sender_service.h"

void KXDisplaySenderService::subscribeToAddons() {
  KXAddonStore* store = environment_.addonStore;
  const auto published = [self = QPointer(this), store] {
    if (!self) return;
    self->addons_.addons = store->addons();
    self->normalizeAddonState();
    emit self->addonsChanged();
    emit self->changed();
  };
  addons_.addonCancellable = connect(store, &KXAddonStore::addonsChanged, this, published);
  published();
}

void KXDisplaySenderService::normalizeAddonState() {
  const KXAddonStore& store = *environment_.addonStore;
  const bool networkLink = store.isCapabilityEnabled(KXAddonCapability::networkLink);
  const bool audioRelay = store.isCapabilityEnabled(KXAddonCapability::audioRelay);
  const bool inputDockstation = store.isCapabilityEnabled(KXAddonCapability::inputDockstation);
  for (KXDisplaySenderSession* session : sessions_.sessions) {
    session->setAudioAddonAvailable(audioRelay);
    if (!networkLink && session->transportKind() == KXTransportKind::networkLink)
      session->setTransportKind(KXTransportKind::thunderboltBridge);
    if (!inputDockstation) {
      session->setInputControlRole(KXInputControlRole::off);
      session->setInputGestureMode(KXInputGestureMode::native);
    }
  }
  updateInputRelayController();
  sendInputControlModeToConnectedSessions();
}

bool KXDisplaySenderService::isAddonCompatible(const KXAddonRecord& record) {
  if (record.origin == KXAddonOrigin::bundled) return true;
  const std::optional<std::string>& minimum = record.manifest.minimumSenderVersion;
  return !minimum || minimum->empty() || kxCompareAddonVersion(KXAddonStore::kSenderVersion, *minimum) >= 0;
}

bool KXDisplaySenderService::enableAddon(KXAddonCapability capability) {
  KXAddonStore& store = *environment_.addonStore;
  if (store.isCapabilityEnabled(capability)) return true;
  const auto& list = addons_.addons;
  const auto usable = std::find_if(list.begin(), list.end(), [capability](const KXAddonRecord& record) {
    const auto& capabilities = record.manifest.capabilities;
    return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end() &&
           isAddonCompatible(record);
  });
  if (usable == list.end()) return false;
  store.setEnabled(true, *usable);
  normalizeAddonState();
  return store.isCapabilityEnabled(capability);
}
