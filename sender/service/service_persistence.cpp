// Saving and restoring the session list under "qm.kxdisplaysender.sessions.v1".
#include <time.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/log/log.h"
#include "sender/service/display_sender_service.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "service");
  return instance;
}

}  // namespace

void KXDisplaySenderService::schedulePersist() {
  coalesce(sessions_.persistScheduled, &KXDisplaySenderService::persistSessions);
}

KXPersistedSession KXDisplaySenderService::savedRecord(const KXDisplaySenderSession& session) const {
  KXPersistedSession r;
  r.transportKind = std::string(rawValue(session.transportKind()));
  r.localInterfaceIP = session.localInterfaceIP();
  r.receiverIP = session.receiverIP();
  r.selectedReceiverID = session.selectedReceiverID();
  r.capturePreset = std::string(session.capturePreset().rawValue());
  r.captureSource = std::string(rawValue(session.captureSource()));
  r.audioEnabled = session.audioEnabled();
  r.brightness = session.brightness();
  r.inputGestureMode = std::string(rawValue(session.inputGestureMode()));
  r.volume = session.volume();
  r.inputControlRole = std::string(rawValue(session.inputControlRole()));
  r.inputBindings = session.inputBindings();
  r.matchRenderToStream = session.matchRenderToStream();
  r.codecPreference = std::string(rawValue(session.codecPreference()));
  r.thunderboltStreamMode = std::string(rawValue(session.thunderboltStreamMode()));
  r.hardwareCursorOverlay = session.hardwareCursorOverlay();
  r.muteLocalAudioWhileStreaming = session.muteLocalAudioWhileStreaming();
  r.extendedDisplayPlacement = std::string(rawValue(session.extendedDisplayPlacement()));
  if (const auto& offset = session.extendedDisplayOffset()) {
    r.extendedDisplayOffsetX = offset->x;
    r.extendedDisplayOffsetY = offset->y;
  }
  r.displaySettingsAreDefaults = session.displaySettingsAreDefaults();
  return r;
}

void KXDisplaySenderService::persistSessions() {
  std::vector<KXPersistedSession> records;
  for (const KXDisplaySenderSession* session : sessions_.sessions) records.push_back(savedRecord(*session));
  auto bytes = encodePersistedSessions(records);
  if (!bytes) {
    logger().error("sessions not saved: a value cannot be written as JSON");
    return;
  }
  if (sessions_.lastPersistedData == bytes) return;
  sessions_.lastPersistedData = bytes;
  environment_.defaults->set(KXPersistedSession::kDefaultsKey, std::move(*bytes));
}

std::string KXDisplaySenderService::keepUnreadableSessions(const std::vector<std::uint8_t>& bytes) {
  qv::defaults::Domain& defaults = *environment_.defaults;
  const std::string prefix = std::string(kUnreadableSessionsKey) + "-";
  // The same bytes seen again (a later launch before the list was rewritten) are kept once.
  for (const std::string& key : defaults.keys(prefix))
    if (defaults.data(key) == bytes) return "already kept under " + key;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string key = prefix + stamp;
  for (int n = 2; defaults.contains(key); ++n) key = prefix + stamp + "-" + std::to_string(n);
  if (!defaults.set(key, bytes)) return "could not be kept under " + key;
  return "kept under " + key;
}

void KXDisplaySenderService::restorePersistedSessions() {
  const auto bytes = environment_.defaults->data(KXPersistedSession::kDefaultsKey);
  const KXPersistedSessionDocument document = bytes ? decodePersistedSessions(*bytes) : KXPersistedSessionDocument{};
  if (bytes && (!document.isArray || document.skipped > 0)) {
    logger().error("saved sessions: " + std::to_string(document.skipped) + " unreadable record(s)" +
                   (document.isArray ? "" : ", document not a JSON array") + "; the bytes are " +
                   keepUnreadableSessions(*bytes));
  }
  if (document.records.empty()) {
    addSession();
    return;
  }
  const bool repaired = environment_.defaults->boolean(kAudioRepairedKey).value_or(false);
  if (document.skipped == 0) sessions_.lastPersistedData = bytes;
  for (const KXPersistedSession& saved : document.records) {
    KXDisplaySenderSession* session = makeSession();
    apply(saved, *session);
    attachSession(*session);
    sessions_.sessions.push_back(session);
  }
  emit sessionsChanged();
  if (!repaired) {
    environment_.defaults->set(kAudioRepairedKey, true);
    sessions_.lastPersistedData.reset();
    persistSessions();
  }
  const auto& list = sessions_.sessions;
  const auto holder = std::find_if(list.begin(), list.end(),
                                   [](auto* s) { return s->inputControlRole() != KXInputControlRole::off; });
  if (holder != list.end())
    for (KXDisplaySenderSession* session : list)
      if (session != *holder) session->setInputControlRole(KXInputControlRole::off);
  normalizeAddonState();
  normalizeSessionInterfaces();
  reconcileDiscoveredReceivers(discovery_.discoveredReceivers);
  emit changed();
}
