#include "sender/session/display_sender_session.h"

// The receiver's display profile (0x11): the first one of a connection publishes the receiver's panel and
// capabilities, re-sends the session's opening messages and then runs the cable test on a cable-test
// connection or brings up the display and the capture; later ones only refresh the panel scaling.
void KXDisplaySenderSession::handleDisplayProfile(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorDisplayProfile> profile = decodeMonitorRecord<KXMonitorDisplayProfile>(payload);
  if (!profile) return;
  if (capture_.activeProfile) {
    link_->refreshReceiverPanelScaling(*profile);
    return;
  }
  capture_.activeProfile = profile;
  link_->adoptReceiverPanel(*profile);

  publish(display_.receiverSupportsNightShift, profile->supportsNightShift.value_or(false),
          &KXDisplaySenderSession::receiverSupportsNightShiftChanged);
  publish(display_.receiverSupportsTrueTone, profile->supportsTrueTone.value_or(false),
          &KXDisplaySenderSession::receiverSupportsTrueToneChanged);
  relays_->adoptReceiverProfile(*profile);
  link_->adoptReceiverView(*profile);

  sendHello();
  sendInputControlModeUpdate();
  sendBrightnessUpdate();
  sendVolumeUpdate();

  if (link_->isCableTestConnection()) {
    link_->startCableTestTask();
    return;
  }
  startDisplayBringUp(*profile);
}
