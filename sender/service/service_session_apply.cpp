// Turning a saved record into a new session, and whether a receiver's display profile is stored.
#include "sender/service/display_sender_service.h"
#include "sender/service/receiver_preference_store.h"
#include "sender/texts/plain_text.h"

namespace {

std::optional<KXTransportKind> transportKindFromRawValue(std::string_view text) {
  if (text == "thunderboltBridge") return KXTransportKind::thunderboltBridge;
  if (text == "networkLink") return KXTransportKind::networkLink;
  return std::nullopt;
}

std::optional<KXInputControlRole> inputControlRoleFromRawValue(std::string_view text) {
  for (auto role : {KXInputControlRole::off, KXInputControlRole::senderMaster, KXInputControlRole::receiverMaster})
    if (rawValue(role) == text) return role;
  return std::nullopt;
}

// Display settings count as untouched only for a plain mirrored 1440p session that no receiver profile or
// direct cable has shaped.
bool derivedDisplayDefaults(const KXDisplaySenderSession& session, bool hasSavedProfile) {
  const std::string receiver(kxTrimmedText(session.receiverIP()));
  const std::string local(kxTrimmedText(session.localInterfaceIP()));
  return session.captureSource() == KXDisplayCaptureSource::desktopMirror &&
         session.capturePreset() == KXDisplayCapturePreset::standard1440p &&
         (session.transportKind() == KXTransportKind::networkLink || receiver.empty()) &&
         !(local.starts_with("169.254.") && receiver.starts_with("169.254.")) && !hasSavedProfile;
}

}  // namespace

void KXDisplaySenderService::apply(const KXPersistedSession& r, KXDisplaySenderSession& session) {
  if (auto kind = transportKindFromRawValue(r.transportKind)) session.setTransportKind(*kind);
  if (auto preset = KXDisplayCapturePreset::fromRawValue(r.capturePreset)) session.setCapturePreset(*preset);
  if (auto source = fromRawValue<KXDisplayCaptureSource>(r.captureSource)) session.setCaptureSource(*source);
  if (auto mode = inputGestureModeFromRawValue(r.inputGestureMode)) session.setInputGestureMode(*mode);
  if (auto role = r.inputControlRole ? inputControlRoleFromRawValue(*r.inputControlRole) : std::nullopt)
    session.setInputControlRole(*role);
  if (r.inputBindings) session.setInputBindings(*r.inputBindings);
  session.setReceiverIP(r.receiverIP);
  session.setSelectedReceiverID(r.selectedReceiverID);
  session.setLocalInterfaceIP(r.localInterfaceIP);
  const bool repaired = environment_.defaults->boolean(kAudioRepairedKey).value_or(false);
  session.setAudioEnabled(repaired ? r.audioEnabled : true);
  session.setBrightness(r.brightness);
  session.sendBrightnessUpdate();
  session.setVolume(r.volume.value_or(0.5));
  session.setMatchRenderToStream(r.matchRenderToStream.value_or(false));
  session.setDisplaySettingsAreDefaults(false);
  session.setCodecPreference(r.codecPreference ? fromRawValue<KXDisplayCodecPreference>(*r.codecPreference)
                                                     .value_or(KXDisplayCodecPreference::automatic)
                                               : KXDisplayCodecPreference::automatic);
  session.setThunderboltStreamMode(r.thunderboltStreamMode ? fromRawValue<KZThunderboltStreamMode>(*r.thunderboltStreamMode)
                                                                 .value_or(KZThunderboltStreamMode::standard)
                                                           : KZThunderboltStreamMode::standard);
  session.setHardwareCursorOverlay(r.hardwareCursorOverlay.value_or(true));
  session.setMuteLocalAudioWhileStreaming(r.muteLocalAudioWhileStreaming.value_or(true));
  session.setExtendedDisplayPlacement(
      r.extendedDisplayPlacement ? displayRelativePlacementFromRawValue(*r.extendedDisplayPlacement)
                                       .value_or(KZDisplayRelativePlacement::right)
                                 : KZDisplayRelativePlacement::right);
  session.setExtendedDisplayOffset(r.extendedDisplayOffsetX && r.extendedDisplayOffsetY
                                       ? std::optional(KZDisplayOffset{*r.extendedDisplayOffsetX, *r.extendedDisplayOffsetY})
                                       : std::nullopt);
  session.setDisplaySettingsAreDefaults(
      r.displaySettingsAreDefaults.value_or(derivedDisplayDefaults(session, hasSavedDisplayProfile(session))));
}

bool KXDisplaySenderService::hasSavedDisplayProfile(const KXDisplaySenderSession& session) const {
  const auto profiles =
      KXReceiverPreferenceStore(*environment_.defaults, KXReceiverPreferenceStore::kDisplayProfilesKey).entries();
  if (!session.selectedReceiverID().empty() && profiles.contains("id:" + session.selectedReceiverID())) return true;
  const std::string address(kxTrimmedText(session.receiverIP()));
  return !address.empty() && profiles.contains("ip:" + address);
}
