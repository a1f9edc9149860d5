// The session list: adding, attaching, removing, stopping all, and the user's quit.
#include <QPointer>
#include <algorithm>
#include <memory>

#include "sender/service/display_sender_service.h"

KXDisplaySenderSession* KXDisplaySenderService::makeSession() {
  KXSessionEnvironment environment = environment_.sessionEnvironment();
  environment.host = this;
  const KXServiceSettings& s = settings_.values;
  return new KXDisplaySenderSession(s.language, s.largeCursor, s.preventDisplaySleep, s.autoRestartOnWake,
                                    s.audioEnabled, s.verboseDisplayLogging, std::move(environment), this);
}

KXDisplaySenderSession& KXDisplaySenderService::addSession() {
  KXDisplaySenderSession* session = makeSession();
  if (!sessions_.sessions.empty()) {
    const KXDisplaySenderSession& last = *sessions_.sessions.back();
    session->setCapturePreset(last.capturePreset());
    session->setCaptureSource(last.captureSource());
    session->setMatchRenderToStream(last.matchRenderToStream());
    session->setDisplaySettingsAreDefaults(last.displaySettingsAreDefaults());
    session->setTransportKind(last.transportKind());
    session->setAudioEnabled(last.audioEnabled());
    session->setInputGestureMode(last.inputGestureMode());
  }
  if (const auto link = suggestedInterfaceForNewSession(session->transportKind()))
    session->setLocalInterfaceIP(link->ip);
  attachSession(*session);
  sessions_.sessions.push_back(session);
  emit sessionsChanged();
  schedulePersist();
  emit changed();
  return *session;
}

void KXDisplaySenderService::attachSession(KXDisplaySenderSession& session) {
  session.setAudioAddonAvailable(environment_.addonStore->isCapabilityEnabled(KXAddonCapability::audioRelay));
  session.setOnRemoteSwitchRequest([self = QPointer(this), s = QPointer(&session)](int direction) {
    if (self && s) self->switchReceiverMasterTarget(*s, direction);
  });
  session.setOnRemoteDeactivateInputRequest([self = QPointer(this), s = QPointer(&session)] {
    if (self && s) self->setInputControlRole(KXInputControlRole::off, *s);
  });
  QMetaObject::Connection subscription =
      connect(&session, &KXDisplaySenderSession::changed, this, &KXDisplaySenderService::sessionChanged);
  if (auto it = sessions_.sessionCancellables.find(session.id()); it != sessions_.sessionCancellables.end())
    disconnect(it->second);
  sessions_.sessionCancellables.insert_or_assign(session.id(), subscription);
}

void KXDisplaySenderService::sessionChanged() {
  updateSenderPresenceAdvertisement();
  updateInputRelayController();
  scheduleBrightnessKeysUpdate();
  schedulePersist();
  emit changed();
}

void KXDisplaySenderService::removeSession(KXDisplaySenderSession& session) {
  auto& list = sessions_.sessions;
  if (list.size() < 2) return;
  // The session leaves the list now and is freed once its stop has finished.
  session.stop(true, KXDisplaySenderSession::kReasonUserStop,
               [removed = QPointer(&session)] { if (removed) removed->deleteLater(); });
  const QUuid id = session.id();
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto* s) { return s->id() == id; }), list.end());
  if (auto it = sessions_.sessionCancellables.find(id); it != sessions_.sessionCancellables.end()) {
    disconnect(it->second);
    sessions_.sessionCancellables.erase(it);
  }
  normalizeAddonState();
  normalizeSessionInterfaces();
  emit sessionsChanged();
  schedulePersist();
  emit changed();
}

void KXDisplaySenderService::stopAll(const std::string& reason, std::function<void()> completion) {
  environment_.suspendAutomaticReconnect("user stopped session");
  const std::vector<KXDisplaySenderSession*> list = sessions_.sessions;
  if (list.empty()) {
    if (completion) completion();
    return;
  }
  for (KXDisplaySenderSession* session : list) session->persistExtendedDisplayArrangementIfNeeded();
  auto remaining = std::make_shared<std::size_t>(list.size());
  auto done = std::make_shared<std::function<void()>>(std::move(completion));
  for (KXDisplaySenderSession* session : list) {
    session->stop(false, reason, [remaining, done] {
      if (--*remaining == 0 && *done) (*done)();
    });
  }
}

void KXDisplaySenderService::quitAfterUserRequest() {
  if (sessions_.userQuitPending) return;
  sessions_.userQuitPending = true;
  stopAll(KXDisplaySenderSession::kReasonQuit, [self = QPointer(this)] { if (self) self->finishQuit(); });
  environment_.scheduler->schedule(kQuitFallback, [self = QPointer(this)] { if (self) self->finishQuit(); });
}

void KXDisplaySenderService::finishQuit() {
  if (!sessions_.userQuitPending) return;
  sessions_.userQuitPending = false;
  environment_.terminate();
}
