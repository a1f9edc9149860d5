// The session as the host of its facets: what a facet asks of the link, the capture and the lifecycle.
#include "sender/session/display_sender_session.h"

void KXDisplaySenderSession::endSession(std::optional<KXDisplaySenderStatusState> resetStatusTo,
                                        bool persistArrangement, const std::string& reason) {
  stop(std::move(resetStatusTo), persistArrangement, reason);
}

void KXDisplaySenderSession::suspendAutomaticReconnect(std::string_view reason) {
  environment_.suspendAutomaticReconnect(reason);
  disarmAutomaticReconnect();
}

std::optional<KXDiscoveredReceiver> KXDisplaySenderSession::boundReceiver() const {
  for (const KXDiscoveredReceiver& receiver : environment_.host->discoveredReceivers()) {
    if (receiver.matchesPersistedIdentity(selectedReceiverID()) || receiver.preferredIP == receiverIP() ||
        receiver.thunderboltIP == receiverIP() || receiver.networkIP == receiverIP())
      return receiver;
  }
  return std::nullopt;
}

// The bring-up's capture starts afresh: no acknowledgement sent, no permission refusal seen yet.
void KXDisplaySenderSession::startFirstCapture(const KXMonitorDisplayProfile& profile,
                                               std::function<void(bool started)> completion) {
  capture_.sessionAckSent = false;
  capture_.captureBlockedByScreenRecordingPermission = false;
  captureServices_->startCapture(profile, std::move(completion));
}
