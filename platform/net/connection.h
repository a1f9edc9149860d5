#pragma once
// A TCP connection for the sender's link to a receiver.
//
// The connection dials from a chosen local address with no-delay, keep-alive and the interactive-video
// service class, runs its socket on an I/O thread of its own and reports every state change and every
// completion on the caller's serial queue, in the order they happened. Every send and every receive
// completes exactly once: with its result, or with the connection's failure, or with the cancelled error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/serial_queue.h"
#include "platform/net/error.h"

namespace qv::net {

inline constexpr int kKeepAliveIdleSeconds = 5;
inline constexpr int kKeepAliveIntervalSeconds = 5;
inline constexpr int kKeepAliveProbeCount = 2;
// DSCP AF41, interactive video, in the IPv4 type-of-service byte.
inline constexpr int kInteractiveVideoTypeOfService = 0x88;

using Bytes = std::vector<std::uint8_t>;

// The bytes of one send, held by the connection until the send completes. A byte vector passed as an
// rvalue is moved in whatever its allocator, never copied; an lvalue Bytes is copied.
class SendBuffer {
 public:
  SendBuffer() = default;
  SendBuffer(const Bytes& bytes) : SendBuffer(Bytes(bytes)) {}
  template <class Allocator>
  SendBuffer(std::vector<std::uint8_t, Allocator>&& bytes) {
    auto held = std::make_shared<const std::vector<std::uint8_t, Allocator>>(std::move(bytes));
    bytes_ = std::span<const std::uint8_t>(held->data(), held->size());
    owner_ = std::move(held);
  }

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> bytes_;
};

struct Endpoint {
  // An IPv4 address or a host name. "169.254.x.y%ifname" dials that address over interface ifname only.
  std::string host;
  std::uint16_t port = 0;
};

struct State {
  enum class Kind {
    preparing,  // started, dialling
    ready,      // connected; sends and receives run
    waiting,    // no path to the peer yet (no route, local address or interface missing, name not found);
                // the dial is retried until it succeeds or the connection is cancelled
    failed,     // the dial was refused or the connection broke; final until cancelled
    cancelled,  // cancel() was called; final
  };
  Kind kind;
  std::optional<Error> error;  // set for waiting and failed

  bool operator==(const State&) const = default;
};

using StateHandler = std::function<void(const State&)>;
// No error: every byte was handed to the system's send buffer (and, for a final send, the sending side
// was closed).
using SendCompletion = std::function<void(std::optional<Error> error)>;
// A chunk of 1 to maximumLength bytes; or an empty chunk with isComplete true when the peer has closed its
// side (every later receive completes the same way); or an empty chunk with an error.
using ReceiveCompletion = std::function<void(Bytes chunk, bool isComplete, std::optional<Error> error)>;

class Connection {
 public:
  // `localAddress` is the required local IPv4 address (any port); empty leaves the choice to the system.
  // `queue` runs every handler and completion; it must outlive the connection.
  Connection(Endpoint remote, std::string localAddress, dispatch::SerialQueue& queue);
  // Cancels (see cancel()) and waits for the I/O thread, which may first finish a host-name lookup.
  ~Connection();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Replaces the state handler; an empty handler removes it. A state that was queued but has not yet run
  // goes to the handler installed when it runs, so removing the handler silences what is still queued.
  void setStateHandler(StateHandler handler);

  // Starts dialling; reports preparing, then ready, waiting or failed. Only the first call counts.
  void start();

  // Queues `data` behind every earlier send; sends issued before ready wait for it. Safe from any thread.
  // A send issued after a final send completes with EPIPE; the connection stays as it is.
  void send(SendBuffer data, SendCompletion completion);

  // A send that then closes the sending side, so that the peer reads `data` (possibly empty) and then the
  // end of the stream. Receives go on until the peer closes its side.
  void sendFinal(SendBuffer data, SendCompletion completion);

  // Asks for the next chunk of at most `maximumLength` (at least 1) bytes. Receives complete in the order
  // they were issued; receives issued before ready wait for it. Safe from any thread.
  void receive(std::size_t maximumLength, ReceiveCompletion completion);

  // Closes the connection without waiting for the peer: pending sends and receives complete with
  // Error::cancelled(), then the cancelled state is reported. Later calls do nothing. Bytes already handed
  // to the system still reach the peer, followed by the end of the stream: what the peer sent and was not
  // read is discarded first, since closing over unread bytes would reset the connection instead.
  void cancel();

  const Endpoint& remote() const;
  const std::string& localAddress() const;

  // The socket while connected, else -1. For inspection only (socket options, addresses).
  int nativeHandle() const;

  struct Core;

 private:
  void enqueueSend(SendBuffer data, bool isFinal, SendCompletion completion);

  std::shared_ptr<Core> core_;
  std::thread io_;
};

}  // namespace qv::net
