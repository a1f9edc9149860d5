#include "sender/relays/relays_facet.h"

#include <algorithm>
#include <cmath>

#include "sender/link/secure/secure_log.h"
#include "sender/link/wire/control_messages.h"

namespace {

// A device report this close to the session's volume is taken for an echo of the session's own write.
constexpr double kVolumeAdoptionThreshold = 0.015;

// What the receiver's camera is asked for.
constexpr std::int64_t kCameraWidth = 1280;
constexpr std::int64_t kCameraHeight = 720;
constexpr std::int64_t kCameraFramesPerSecond = 30;

}  // namespace

KXRelaysFacet::KXRelaysFacet(KXSessionFacetHost& host, Relays relays, bool audioEnabled)
    : host_(host),
      relays_(std::move(relays)),
      localAudioMute_(relays_.audioOutputs, relays_.defaultAudioOutput),
      audioEnabled_(audioEnabled) {}

void KXRelaysFacet::setAudioEnabled(bool enabled) {
  publish(audioEnabled_, enabled, KXSessionProperty::audioEnabled);
}

void KXRelaysFacet::setVolume(double level) {
  publish(volume_, level, KXSessionProperty::volume);
  sendVolumeUpdate();
  if (!adoptingVirtualAudioVolume_) writeVirtualAudioVolume();
}

void KXRelaysFacet::setInputControlRole(KXInputControlRole role) {
  publish(inputControlRole_, role, KXSessionProperty::inputControlRole);
  relays_.input->inputControlRoleChanged();
}

void KXRelaysFacet::setMuteLocalAudioWhileStreaming(bool mute) {
  publish(muteLocalAudioWhileStreaming_, mute, KXSessionProperty::muteLocalAudioWhileStreaming);
  relays_.audio->muteLocalAudioWhileStreamingChanged();
}

void KXRelaysFacet::setInputGestureMode(KXInputGestureMode mode) {
  publish(inputGestureMode_, mode, KXSessionProperty::inputGestureMode);
}

void KXRelaysFacet::setInputBindings(std::vector<KXInputBinding> bindings) {
  publish(inputBindings_, std::move(bindings), KXSessionProperty::inputBindings);
}

void KXRelaysFacet::forgetReceiverHints() {
  receiverInputMonitoringTrustedHint_.reset();
  receiverAccessibilityTrustedHint_.reset();
}

void KXRelaysFacet::adoptReceiverProfile(const KXMonitorDisplayProfile& profile) {
  if (profile.inputMonitoringTrusted) receiverInputMonitoringTrustedHint_ = profile.inputMonitoringTrusted;
  if (profile.accessibilityTrusted) receiverAccessibilityTrustedHint_ = profile.accessibilityTrusted;
  publish(receiverSupportsMicRelay_, profile.supportsMicRelay.value_or(false),
          KXSessionProperty::receiverSupportsMicRelay);
  publish(receiverSupportsCameraRelay_, profile.supportsCameraRelay.value_or(false),
          KXSessionProperty::receiverSupportsCameraRelay);
  if (!receiverSupportsCameraRelay_) return;
  relays_.camera->startDemandMonitoring([this, alive = std::weak_ptr(lifetime_)](bool wanted) {
    if (!alive.expired() && host_.isConnected()) setCameraRelayActive(wanted, false);
  });
}

void KXRelaysFacet::sendVolumeUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorVolume{volume_})) host_.sendSealed(std::move(*packet));
}

void KXRelaysFacet::sendInputControlModeUpdate() {
  const std::string_view role = rawValue(inputControlRole_);
  std::optional<KXBytes> packet = makeControlPacket(KXMonitorInputControlMode{std::string(role)});
  if (!packet) return;
  relays_.input->enqueueInputDebugLine("sender send control mode update " + std::string(role) + " to " +
                                       host_.receiverIP());
  host_.sendSealed(std::move(*packet));
}

// The preview window comes with the camera relay.
void KXRelaysFacet::setCameraRelayActive(bool active, bool) {
  const KXMonitorCameraControl control{active, kCameraWidth, kCameraHeight, kCameraFramesPerSecond};
  if (std::optional<KXBytes> packet = makeControlPacket(control)) host_.sendSealed(std::move(*packet));
}

// The virtual audio device follows the session's volume only while the bridge relays this machine's
// speaker output through it.
void KXRelaysFacet::writeVirtualAudioVolume() {
  if (!relays_.audio->relaysSpeakerOutput()) return;
  const std::optional<std::string> output = relays_.virtualAudioDevice->findVirtualOutput();
  if (!output) return;
  try {
    relays_.audioOutputs().setVolume(*output, static_cast<float>(std::clamp(volume_, 0.0, 1.0)));
  } catch (const qv::audio::OutputError& error) {
    kzSecureConnectionLog().error("audio: virtual device volume not written: " + std::string(error.what()));
  }
}

void KXRelaysFacet::adoptVirtualAudioVolume(double reported) {
  if (!(std::abs(reported - volume_) > kVolumeAdoptionThreshold)) return;
  adoptingVirtualAudioVolume_ = true;
  setVolume(reported);
  adoptingVirtualAudioVolume_ = false;
}

void KXRelaysFacet::stopAudio() {
  relays_.audio->stopBridge();
  publish(isMicRelayActive_, false, KXSessionProperty::isMicRelayActive);
  localAudioMute_.undoLocalMute();
}

void KXRelaysFacet::stop(bool lastConnectedSession) {
  relays_.audio->stopBridge();
  relays_.camera->stopDemandMonitoring(true);
  relays_.camera->stop();
  if (lastConnectedSession) {
    relays_.audio->restoreBuiltInAudioIfStuckOnVirtualDevice();
    relays_.audio->setVirtualDeviceConnected(false);
  }
  publish(isMicRelayActive_, false, KXSessionProperty::isMicRelayActive);
  publish(receiverSupportsMicRelay_, false, KXSessionProperty::receiverSupportsMicRelay);
  publish(receiverSupportsCameraRelay_, false, KXSessionProperty::receiverSupportsCameraRelay);
  localAudioMute_.undoLocalMute();
  relays_.input->releaseInjectedModifiersIfNeeded();
  relays_.input->resetInjectionState();
}
