#include "sender/session/display_sender_session.h"

// Brightness and display tweaks go out as they are; without a connection they are dropped, and
// the next connection sends brightness and volume again.

void KXDisplaySenderSession::sendBrightnessUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorBrightness{display_.brightness}))
    send(std::move(*packet));
}

void KXDisplaySenderSession::sendDisplayTweaks() {
  const KXMonitorDisplayTweaks tweaks{display_.nightShiftEnabled, display_.trueToneEnabled};
  if (std::optional<KXBytes> packet = makeControlPacket(tweaks)) send(std::move(*packet));
}
