#include "sender/link/session_connection.h"

KXSessionConnection::KXSessionConnection(qv::net::Endpoint remote, std::string localAddress,
                                         std::shared_ptr<qv::dispatch::SerialQueue> queue)
    : queue_(std::move(queue)),
      connection_(std::make_unique<qv::net::Connection>(std::move(remote), std::move(localAddress), *queue_)) {}

void KXSessionConnection::send(KXBytes frame, Completion done) {
  connection_->send(qv::net::Bytes(frame.begin(), frame.end()), [done = std::move(done)](auto error) {
    done(error ? std::optional<std::string>(error->localizedDescription()) : std::nullopt);
  });
}

void KXSessionConnection::sendFinal(KXBytes frame, Completion done) {
  if (frame.empty()) {
    done(std::nullopt);
    return;
  }
  send(std::move(frame), std::move(done));
}
