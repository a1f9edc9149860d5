#include <QPointer>

#include "platform/dispatch/main_thread.h"
#include "sender/session/display_sender_session.h"

void KXDisplaySenderSession::armRead(const std::shared_ptr<KXSessionConnection>& connection) {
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

void KXDisplaySenderSession::readCompleted(const std::shared_ptr<KXSessionConnection>& connection,
                                           const qv::net::Bytes& chunk, bool isComplete,
                                           const std::optional<qv::net::Error>& error) {
  if (!isCurrentConnection(connection)) return;
  if (!chunk.empty()) link_.lastReceiverActivityUptime = uptime();
  std::optional<KZSecureReadError> readError;
  if (error)
    readError = KZSecureReadError{std::string(error->domainName()), error->code, error->localizedDescription()};
  const bool armNext = link_.receiveLoop->readCompleted(connection, chunk, isComplete, readError);
  if (armNext && isCurrentConnection(connection)) armRead(connection);
}

void KXDisplaySenderSession::secureChannelEstablished() {
  publish(link_.pairingPIN, std::string(), &KXDisplaySenderSession::pairingPINChanged);
  publish(link_.pairingRequired, false, &KXDisplaySenderSession::pairingRequiredChanged);
  beginAuthenticatedSession();
  startDisplayProfileDeadline();
}

void KXDisplaySenderSession::endLink(const KZSecureLinkEnding& ending) {
  if (ending.clearPairingPIN) publish(link_.pairingPIN, std::string(), &KXDisplaySenderSession::pairingPINChanged);
  if (ending.requirePairing) {
    disarmAutomaticReconnect();
    publish(link_.pairingRequired, true, &KXDisplaySenderSession::pairingRequiredChanged);
  }
  switch (ending.status) {
    case KZSecureLinkEnding::Status::receiverClosed:
      if (link_.statusState.kind() == Status::Case::startingCapture) {
        setStatus(Status::plain(Status::Case::receiverClosedDuringCapture));
      } else if (link_.statusState.kind() == Status::Case::captureActive) {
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
  stop(std::nullopt, true, kReasonInternalStop);
  if (ending.scheduleReconnect) scheduleGUIAutoReconnectIfNeeded("connection dropped");
}

void KXDisplaySenderSession::disarmAutomaticReconnect() {
  link_.guiAutoReconnectDesired = false;
  link_.guiReconnectFailedAttempts = 0;
  cancelGuiReconnectTask();
}
