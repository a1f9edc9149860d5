#include "sender/link/display_sender_session.h"

// Brightness, volume and display tweaks go out as they are; without a connection they are dropped, and
// the next connection sends brightness and volume again.

void KXDisplaySenderSession::sendBrightnessUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorBrightness{link_.brightness}))
    send(std::move(*packet));
}

void KXDisplaySenderSession::sendVolumeUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorVolume{link_.volume})) send(std::move(*packet));
}

void KXDisplaySenderSession::sendDisplayTweaks() {
  const KXMonitorDisplayTweaks tweaks{link_.nightShiftEnabled, link_.trueToneEnabled};
  if (std::optional<KXBytes> packet = makeControlPacket(tweaks)) send(std::move(*packet));
}
