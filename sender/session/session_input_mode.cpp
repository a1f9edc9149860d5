#include "sender/session/display_sender_session.h"

// Tells the receiver the session's input control role (0x34).
void KXDisplaySenderSession::sendInputControlModeUpdate() {
  const std::string_view role = rawValue(relays_.inputControlRole);
  std::optional<KXBytes> packet = makeControlPacket(KXMonitorInputControlMode{std::string(role)});
  if (!packet) return;
  inputRelay_->enqueueInputDebugLine("sender send control mode update " + std::string(role) + " to " +
                                     link_.receiverIP);
  send(std::move(*packet));
}
