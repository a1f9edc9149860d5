#include <QPointer>
#include <chrono>

#include "sender/connection/link_facet.h"
#include "sender/link/secure/secure_log.h"
#include "sender/texts/kz_ui_text.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kHeartbeatInterval = 2s;
// Once an echo has arrived, a receiver silent for longer than this is taken for gone.
constexpr double kLivenessLimitSeconds = 10.0;

std::string receiverStoppedRespondingText(KXDisplaySenderLanguage language) {
  if (language == KXDisplaySenderLanguage::chinese) return "接收端无响应";
  return KZUIText::translate("Receiver stopped responding", KZUIText::current());
}

}  // namespace

void KXLinkFacet::startHeartbeat() {
  if (heartbeatTimer_) heartbeatTimer_->invalidate();
  heartbeatTimer_.reset();
  if (!connection_) return;
  std::weak_ptr<KXSessionConnection> weakConnection = connection_;
  heartbeatTimer_ = std::make_unique<KXHeartbeatTimer>(
      kHeartbeatInterval, scheduler(), [self = QPointer(this), weakConnection](std::uint64_t sequence) {
        std::shared_ptr<KXSessionConnection> connection = weakConnection.lock();
        if (self && connection) self->heartbeatTick(connection, sequence);
      });
}

void KXLinkFacet::heartbeatTick(const std::shared_ptr<KXSessionConnection>& connection, std::uint64_t sequence) {
  if (!isCurrentConnection(connection)) return;
  if (receiverSupportsHeartbeatEcho_ && lastReceiverActivityUptime_ > 0 &&
      uptime() - lastReceiverActivityUptime_ > kLivenessLimitSeconds) {
    kzSecureConnectionLog().error(
        "liveness: receiver silent for >10s (missed heartbeat echoes); closing stale connection");
    setStatus(Status::connectionClosed(receiverStoppedRespondingText(language_)));
    host_.linkEnded(std::nullopt);
    scheduleGUIAutoReconnectIfNeeded("receiver heartbeat timeout");
    return;
  }
  if (std::optional<KXBytes> beat = makeControlPacket(KXMonitorHeartbeat{sequence})) {
    sendPacket(std::move(*beat), "heartbeat");
  }
}
