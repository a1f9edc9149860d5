#pragma once
// Where the video pipeline hands its packets, each a whole frame (header and payload) written once by its
// producer: the session's secure channel, which seals and writes them in the order handed over.

#include <functional>

#include "platform/net/error.h"
#include "sender/link/wire/byte_buffer.h"

struct KXVideoSendResult {
  enum class Outcome {
    written,  // the connection took the bytes
    dropped,  // never written: the channel was not established, was reset, or sealing failed
    failed,   // the connection reported `error`
  };
  Outcome outcome = Outcome::written;
  qv::net::Error error{};
};

class KXVideoPacketSink {
 public:
  using Completion = std::function<void(const KXVideoSendResult&)>;

  virtual ~KXVideoPacketSink() = default;
  // Sends one framed packet (at least the header) after every packet handed over before it. `completion`
  // runs exactly once, on any thread, also when the packet is dropped.
  virtual void send(KXBytes frame, Completion completion) = 0;
};
