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

// The receiver's own change of the tweaks is taken over without sending it back.
void KXDisplaySenderSession::applyReportedDisplayTweaks(const KXMonitorDisplayTweaks& tweaks) {
  if (display_.nightShiftEnabled == tweaks.nightShift && display_.trueToneEnabled == tweaks.trueTone) return;
  publish(display_.nightShiftEnabled, tweaks.nightShift, &KXDisplaySenderSession::nightShiftEnabledChanged);
  publish(display_.trueToneEnabled, tweaks.trueTone, &KXDisplaySenderSession::trueToneEnabledChanged);
}
