#pragma once
// What the secure channel needs of a connection, and how it reports the fate of each frame handed to it.
//
// The session that owns the TCP connection implements KZSecureTransport over it. The secure channel calls
// it from the main thread (handshake answers) and from its send queue (everything else); the transport
// must write messages in the order of the calls, each one whole, and may complete them on any thread.

#include <functional>
#include <optional>
#include <string>

#include "sender/link/wire/byte_buffer.h"

class KZSecureTransport {
 public:
  // Called exactly once per message: none once it is written, else the connection's error text.
  using Completion = std::function<void(std::optional<std::string> error)>;

  virtual ~KZSecureTransport() = default;

  // Writes `frame` as one complete message after every message sent before it.
  virtual void send(KXBytes frame, Completion done) = 0;

  // Writes `frame` (nothing when it is empty) as the connection's final message, then closes the
  // sending side.
  virtual void sendFinal(KXBytes frame, Completion done) = 0;
};

// Why a frame handed to the secure channel was not delivered.
struct KZSecureSendError {
  enum class Kind {
    // Never written: the channel was not established, belonged to an earlier connection, or the frame
    // could not be sealed. Not a connection failure; the caller only releases what it held for the frame.
    dropped,
    // The connection failed to write it; the caller closes the connection.
    connection,
  };
  Kind kind;
  std::string text;
};

// Every frame handed to the secure channel completes exactly once, with none when it was written.
using KZSecureSendCompletion = std::function<void(std::optional<KZSecureSendError> error)>;
