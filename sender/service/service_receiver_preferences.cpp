// The display profile and codec remembered per receiver, and their move to a receiver's current identity.
#include "sender/service/display_sender_service.h"
#include "sender/service/receiver_preference_migration.h"
#include "sender/service/receiver_preference_store.h"
#include "sender/texts/plain_text.h"

namespace {

std::optional<KXDisplayProfile> displayProfileFromRawValue(std::string_view text) {
  for (KXDisplayProfile profile : kAllDisplayProfiles)
    if (rawValue(profile) == text) return profile;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> KXDisplaySenderService::receiverProfileKey(const KXDisplaySenderSession& session) const {
  if (!session.selectedReceiverID().empty()) return "id:" + session.selectedReceiverID();
  const std::string address(kxTrimmedText(session.receiverIP()));
  if (address.empty()) return std::nullopt;
  return "ip:" + address;
}

void KXDisplaySenderService::applyDisplayProfile(KXDisplayProfile profile, KXDisplaySenderSession& session) {
  if (session.isConnected() || session.isStreaming()) return;
  switch (profile) {
    case KXDisplayProfile::work5K:
      session.setCaptureSource(KXDisplayCaptureSource::extendedDesktop);
      session.setCapturePreset(KXDisplayCapturePreset::native5k);
      session.setMatchRenderToStream(true);
      break;
    case KXDisplayProfile::lowLatency:
      session.setCaptureSource(KXDisplayCaptureSource::desktopMirror);
      session.setCapturePreset(KXDisplayCapturePreset::smooth1440p60);
      session.setMatchRenderToStream(false);
      break;
    case KXDisplayProfile::presentation:
      session.setCaptureSource(KXDisplayCaptureSource::desktopMirror);
      session.setCapturePreset(KXDisplayCapturePreset::standard1440p);
      session.setMatchRenderToStream(false);
      break;
  }
  session.setDisplaySettingsAreDefaults(false);
  if (profile == KXDisplayProfile::presentation) session.setAudioEnabled(true);
  if (const auto key = receiverProfileKey(session))
    KXReceiverPreferenceStore(*environment_.defaults, KXReceiverPreferenceStore::kDisplayProfilesKey)
        .set(*key, std::string(rawValue(profile)));
}

void KXDisplaySenderService::restoreDisplayProfile(KXDisplaySenderSession& session) {
  const auto key = receiverProfileKey(session);
  if (!key) return;
  const auto profiles =
      KXReceiverPreferenceStore(*environment_.defaults, KXReceiverPreferenceStore::kDisplayProfilesKey).entries();
  const auto it = profiles.find(*key);
  if (it == profiles.end()) return;
  if (const auto profile = displayProfileFromRawValue(it->second)) applyDisplayProfile(*profile, session);
}

void KXDisplaySenderService::setCodecPreference(KXDisplayCodecPreference preference, KXDisplaySenderSession& session) {
  if (session.isConnected() || session.isStreaming()) return;
  session.setCodecPreference(preference);
  if (const auto key = KXReceiverPreferenceMigration::codecKey(session.selectedReceiverID(), session.receiverIP()))
    KXReceiverPreferenceStore(*environment_.defaults, KXReceiverPreferenceStore::kCodecPreferencesKey)
        .set(*key, std::string(rawValue(preference)));
}

void KXDisplaySenderService::restoreCodecPreference(const KXDiscoveredReceiver& receiver,
                                                    KXDisplaySenderSession& session, bool defaultToAutomatic) {
  const auto codecs =
      KXReceiverPreferenceStore(*environment_.defaults, KXReceiverPreferenceStore::kCodecPreferencesKey).entries();
  const auto it = codecs.find(receiver.stableIdentity());
  const auto stored = it == codecs.end() ? std::nullopt : fromRawValue<KXDisplayCodecPreference>(it->second);
  if (stored) {
    session.setCodecPreference(*stored);
  } else if (defaultToAutomatic) {
    session.setCodecPreference(KXDisplayCodecPreference::automatic);
  }
}

void KXDisplaySenderService::migrateReceiverPreferences(const KXDiscoveredReceiver& receiver) {
  const auto matches = [&receiver](const std::string& reference) { return receiver.matchesPersistedIdentity(reference); };
  KXReceiverPreferenceStore profileStore(*environment_.defaults, KXReceiverPreferenceStore::kDisplayProfilesKey);
  auto profiles = profileStore.entries();
  KXReceiverPreferenceMigration::migrateProfiles(profiles, receiver.stableIdentity(), matches);
  profileStore.merge(profiles);
  KXReceiverPreferenceStore codecStore(*environment_.defaults, KXReceiverPreferenceStore::kCodecPreferencesKey);
  auto codecs = codecStore.entries();
  KXReceiverPreferenceMigration::migrateCodecs(codecs, receiver.stableIdentity(), receiver.serviceName, matches);
  codecStore.merge(codecs);
}
