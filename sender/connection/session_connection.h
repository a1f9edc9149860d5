#pragma once
// A session's TCP connection to its receiver, as the secure channel writes to it. It owns the connection
// and keeps the session's connection queue alive for as long as it exists, since the connection delivers
// its states and completions there.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dispatch/serial_queue.h"
#include "platform/net/connection.h"
#include "sender/link/secure/secure_transport.h"

class KXSessionConnection final : public KZSecureTransport {
 public:
  KXSessionConnection(qv::net::Endpoint remote, std::string localAddress,
                      std::shared_ptr<qv::dispatch::SerialQueue> queue);

  // States and completions run on the connection queue.
  void setStateHandler(qv::net::StateHandler handler) { connection_->setStateHandler(std::move(handler)); }
  void start() { connection_->start(); }
  void receive(std::size_t maximumLength, qv::net::ReceiveCompletion completion) {
    connection_->receive(maximumLength, std::move(completion));
  }
  void cancel() { connection_->cancel(); }
  int nativeHandle() const { return connection_->nativeHandle(); }

  void send(KXBytes frame, Completion done) override;
  void sendFinal(KXBytes frame, Completion done) override;

 private:
  std::shared_ptr<qv::dispatch::SerialQueue> queue_;  // declared first: outlives the connection
  std::unique_ptr<qv::net::Connection> connection_;
};
