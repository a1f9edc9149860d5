#include <chrono>

#include "platform/dispatch/main_thread.h"
#include "sender/connection/link_facet.h"

namespace {

using namespace std::chrono_literals;

// A receiver that never takes the teardown does not hold the link longer than this.
constexpr auto kTeardownCancelDelay = 2s;

}  // namespace

void KXLinkFacet::forgetReceiverPanel(bool endedEstablishedSession) {
  lastTeardownEndedEstablishedSession_ = endedEstablishedSession;
  publish(receiverPanelScaling_, std::nullopt, KXSessionProperty::receiverPanelScaling);
  publish(receiverPanelPixels_, std::nullopt, KXSessionProperty::receiverPanelPixels);
}

void KXLinkFacet::stopTimers() {
  if (connectTimeoutWorkItem_) scheduler().cancel(*connectTimeoutWorkItem_);
  connectTimeoutWorkItem_.reset();
  if (heartbeatTimer_) heartbeatTimer_->invalidate();
  heartbeatTimer_.reset();
}

void KXLinkFacet::forgetReceiverView() {
  publish(receiverSupportsOwnDesktop_, false, KXSessionProperty::receiverSupportsOwnDesktop);
  publish(imacShowsOwnDesktop_, false, KXSessionProperty::imacShowsOwnDesktop);
  publish(imacOwnDesktopPromptReason_, std::nullopt, KXSessionProperty::imacOwnDesktopPromptReason);
}

// The teardown is handed to the secure channel's send queue behind everything queued before it, so it is
// the link's last packet.
void KXLinkFacet::close(const std::string& reason, std::function<void()> completion) {
  if (sleepDelay_) sleepDelay_->release();
  if (cableTestGate_) cableTestGate_->close();
  cableTestGate_.reset();
  // The state handler goes first, so that the cancellation below never reaches this link.
  std::shared_ptr<KXSessionConnection> connection = std::move(connection_);
  connection_.reset();
  receiveLoop_->end();
  if (!connection) {
    if (completion) completion();
    return;
  }
  connection->setStateHandler(nullptr);
  std::optional<KXBytes> frame = makeControlPacket(KXMonitorTeardown{reason});
  if (!frame) {
    connection->cancel();
    if (completion) completion();
    return;
  }
  if (secureSession_->state() == KZSecureSession::State::established) {
    host_.linkSentPacket(KXMonitorPacketType::teardown, frame->size());
  }
  // The connection is released on the main thread: its queue must never be destroyed by its own thread.
  secureSession_->sendTeardownAndReset(
      std::move(*frame), connection,
      [connection, completion = std::move(completion)](std::optional<KZSecureSendError>) mutable {
        connection->cancel();
        qv::dispatch::onMain([connection = std::move(connection), completion = std::move(completion)] {
          if (completion) completion();
        });
      });
  scheduler().schedule(kTeardownCancelDelay, [connection = std::move(connection)] { connection->cancel(); });
}

void KXLinkFacet::publishDisconnected() { publish(isConnected_, false, KXSessionProperty::isConnected); }

void KXLinkFacet::endCableTestConnection() {
  publish(isCableTesting_, false, KXSessionProperty::isCableTesting);
  isCableTestConnection_ = false;
}
