#include <QPointer>

#include "platform/dispatch/main_thread.h"
#include "sender/connection/link_facet.h"

void KXLinkFacet::armRead(const std::shared_ptr<KXSessionConnection>& connection) {
  std::weak_ptr<KXSessionConnection> weakConnection = connection;
  connection->receive(KZSecureReceiveLoop::kMaximumReadBytes, [self = QPointer(this), weakConnection](
                                                                  qv::net::Bytes chunk, bool isComplete,
                                                                  std::optional<qv::net::Error> error) {
    std::shared_ptr<KXSessionConnection> connection = weakConnection.lock();
    if (!connection) return;
    qv::dispatch::onMain([self, connection = std::move(connection), chunk = std::move(chunk), isComplete, error] {
      if (self) self->readCompleted(connection, chunk, isComplete, error);
    });
  });
}

void KXLinkFacet::readCompleted(const std::shared_ptr<KXSessionConnection>& connection, const qv::net::Bytes& chunk,
                                bool isComplete, const std::optional<qv::net::Error>& error) {
  if (!isCurrentConnection(connection)) return;
  if (!chunk.empty()) lastReceiverActivityUptime_ = uptime();
  std::optional<KZSecureReadError> readError;
  if (error)
    readError = KZSecureReadError{std::string(error->domainName()), error->code, error->localizedDescription()};
  const bool armNext = receiveLoop_->readCompleted(connection, chunk, isComplete, readError);
  if (armNext && isCurrentConnection(connection)) armRead(connection);
}

void KXLinkFacet::secureChannelEstablished() {
  publish(pairingPIN_, std::string(), KXSessionProperty::pairingPIN);
  publish(pairingRequired_, false, KXSessionProperty::pairingRequired);
  beginAuthenticatedSession();
}

void KXLinkFacet::endLink(const KZSecureLinkEnding& ending) {
  if (ending.clearPairingPIN) publish(pairingPIN_, std::string(), KXSessionProperty::pairingPIN);
  if (ending.requirePairing) {
    disarmAutomaticReconnect();
    publish(pairingRequired_, true, KXSessionProperty::pairingRequired);
  }
  switch (ending.status) {
    case KZSecureLinkEnding::Status::receiverClosed:
      if (statusState_.kind() == Status::Case::startingCapture) {
        setStatus(Status::plain(Status::Case::receiverClosedDuringCapture));
      } else if (statusState_.kind() == Status::Case::captureActive) {
        setStatus(Status::plain(Status::Case::receiverClosedConnection));
      }
      break;
    case KZSecureLinkEnding::Status::connectionFailed:
      setStatus(Status::connectionFailed(ending.detail));
      break;
    case KZSecureLinkEnding::Status::connectionClosed:
      setStatus(Status::connectionClosed(ending.detail));
      break;
  }
  host_.linkEnded(std::nullopt);
  if (ending.scheduleReconnect) scheduleGUIAutoReconnectIfNeeded("connection dropped");
}
