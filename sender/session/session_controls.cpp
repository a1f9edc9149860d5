#include <algorithm>
#include <cmath>

#include "sender/session/display_sender_session.h"
#include "sender/link/secure/secure_log.h"

namespace {

// A device report this close to the session's volume is taken for an echo of the session's own write.
constexpr double kVolumeAdoptionThreshold = 0.015;

}  // namespace

// Brightness, volume and display tweaks go out as they are; without a connection they are dropped, and
// the next connection sends brightness and volume again.

void KXDisplaySenderSession::sendBrightnessUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorBrightness{display_.brightness}))
    send(std::move(*packet));
}

void KXDisplaySenderSession::sendVolumeUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorVolume{relays_.volume})) send(std::move(*packet));
}

void KXDisplaySenderSession::sendDisplayTweaks() {
  const KXMonitorDisplayTweaks tweaks{display_.nightShiftEnabled, display_.trueToneEnabled};
  if (std::optional<KXBytes> packet = makeControlPacket(tweaks)) send(std::move(*packet));
}

// The virtual audio device follows the session's volume only while the bridge relays this machine's
// speaker output through it.
void KXDisplaySenderSession::writeVirtualAudioVolume() {
  if (!audioRelay_->relaysSpeakerOutput()) return;
  const std::optional<std::string> output = environment_.virtualAudioDevice->findVirtualOutput();
  if (!output) return;
  try {
    environment_.audioOutputs().setVolume(*output, static_cast<float>(std::clamp(relays_.volume, 0.0, 1.0)));
  } catch (const qv::audio::OutputError& error) {
    kzSecureConnectionLog().error("audio: virtual device volume not written: " + std::string(error.what()));
  }
}

void KXDisplaySenderSession::adoptVirtualAudioVolume(double reported) {
  if (!(std::abs(reported - relays_.volume) > kVolumeAdoptionThreshold)) return;
  relays_.adoptingVirtualAudioVolume = true;
  setVolume(reported);
  relays_.adoptingVirtualAudioVolume = false;
}
