// What the views and the status-bar menu read of the service: titles, counts, the summary line, the icon
// state, and the coalesced brightness-key refresh.
#include <algorithm>

#include "sender/service/display_sender_service.h"
#include "sender/service/pairing_pin.h"
#include "sender/texts/display_sender_l10n.h"
#include "sender/texts/localization_store.h"

std::string KXDisplaySenderService::formattedLocalPairingPIN() const {
  return kxFormatPairingPIN(settings_.localPairingPIN);
}

std::string KXDisplaySenderService::sessionTitle(const KXDisplaySenderSession& session) const {
  const auto& list = sessions_.sessions;
  const auto it = std::find_if(list.begin(), list.end(), [&](auto* s) { return s->id() == session.id(); });
  const int index = it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
  return KXDisplaySenderL10n::sessionTitle(language(), index);
}

bool KXDisplaySenderService::anyConnected() const { return connectedSessionCount() > 0; }

bool KXDisplaySenderService::anyStreaming() const {
  const auto& list = sessions_.sessions;
  return std::any_of(list.begin(), list.end(), [](auto* s) { return s->isStreaming(); });
}

int KXDisplaySenderService::connectedSessionCount() const {
  const auto& list = sessions_.sessions;
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [](auto* s) { return s->isConnected() || s->isStreaming(); }));
}

std::string KXDisplaySenderService::summaryStatusText() const {
  const int total = static_cast<int>(sessions_.sessions.size());
  if (anyStreaming()) return KXDisplaySenderL10n::multiSessionSummaryStreaming(language(), connectedSessionCount(), total);
  if (anyConnected()) return KXDisplaySenderL10n::multiSessionSummaryConnected(language(), connectedSessionCount(), total);
  return KXLocalizationStore::shared().string("sender.status.ready", language());
}

KZMenuBarIconState KXDisplaySenderService::menuBarIconState() const {
  if (anyConnected()) return KZMenuBarIconState::connected;
  const auto& list = sessions_.sessions;
  if (std::any_of(list.begin(), list.end(), [](auto* s) { return s->isDialing() || s->isReconnectPending(); }))
    return KZMenuBarIconState::connecting;
  return KZMenuBarIconState::idle;
}

void KXDisplaySenderService::scheduleBrightnessKeysUpdate() {
  coalesce(sessions_.brightnessKeysUpdateScheduled, &KXDisplaySenderService::updateBrightnessKeys);
}

void KXDisplaySenderService::updateBrightnessKeys() {
  environment_.brightnessKeys->update([self = QPointer(this)] {
    return self ? self->sessions() : std::vector<KXDisplaySenderSession*>{};
  });
}
