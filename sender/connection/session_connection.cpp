#include "sender/connection/session_connection.h"

namespace {

qv::net::SendCompletion connectionCompletion(KZSecureTransport::Completion done) {
  return [done = std::move(done)](std::optional<qv::net::Error> error) {
    done(error ? std::optional<std::string>(error->localizedDescription()) : std::nullopt);
  };
}

}  // namespace

KXSessionConnection::KXSessionConnection(qv::net::Endpoint remote, std::string localAddress,
                                         std::shared_ptr<qv::dispatch::SerialQueue> queue)
    : queue_(std::move(queue)),
      connection_(std::make_unique<qv::net::Connection>(std::move(remote), std::move(localAddress), *queue_)) {}

void KXSessionConnection::send(KXBytes frame, Completion done) {
  connection_->send(std::move(frame), connectionCompletion(std::move(done)));
}

void KXSessionConnection::sendFinal(KXBytes frame, Completion done) {
  connection_->sendFinal(std::move(frame), connectionCompletion(std::move(done)));
}
