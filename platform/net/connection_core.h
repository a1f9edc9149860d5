#pragma once
// The shared state of a Connection, owned jointly by its handle, its I/O thread and queued deliveries.

#include <deque>
#include <mutex>

#include "platform/net/connection.h"

namespace qv::net {

struct Connection::Core : std::enable_shared_from_this<Connection::Core> {
  Core(Endpoint remote, std::string localAddress, dispatch::SerialQueue& queue);
  ~Core();

  struct PendingSend {
    SendBuffer data;
    std::size_t sent = 0;
    bool isFinal = false;  // the sending side closes once `data` is written
    SendCompletion completion;
  };
  struct PendingReceive {
    std::size_t maximumLength;
    ReceiveCompletion completion;
  };
  enum class Phase { idle, dialling, ready, ended };

  const Endpoint remote;
  const std::string localAddress;
  dispatch::SerialQueue& queue;
  const int wakeFd;  // an eventfd: the I/O thread's poll returns when it is written

  mutable std::mutex mutex;  // guards everything below
  StateHandler stateHandler;
  Phase phase = Phase::idle;
  bool cancelRequested = false;
  bool peerClosed = false;
  bool sendingClosed = false;  // a final send was written
  std::optional<Error> endError;  // once ended: what later sends and receives complete with
  int fd = -1;
  std::deque<PendingSend> sends;
  std::deque<PendingReceive> receives;

  // The functions below run with `mutex` held; they only queue deliveries, in call order.
  void report(State state);
  void completeSend(SendCompletion completion, std::optional<Error> error);
  void completeReceive(ReceiveCompletion completion, Bytes chunk, bool isComplete, std::optional<Error> error);
  // Ends the connection: completes everything pending with the end error and reports `kind`.
  void end(State::Kind kind, std::optional<Error> error);

  void wake() const;
};

// The I/O thread: dials, then serves sends and receives until the connection ends.
void runConnectionIo(std::shared_ptr<Connection::Core> core);

}  // namespace qv::net
