#include "sender/session/display_sender_session.h"

// The receiver's report of the view it shows is what moves imacShowsOwnDesktop, not this request.
bool KXDisplaySenderSession::showIMacOwnDesktop(bool show) {
  if (!isConnected() || !receiverSupportsOwnDesktop()) return false;
  KXMonitorReceiverView request;
  request.view = show ? "ownDesktop" : "sender";
  std::optional<KXBytes> packet = makeControlPacket(request);
  if (!packet) return false;
  send(std::move(*packet));
  return true;
}
