#pragma once
// The inbound half of one sender link, free of any event loop: it collects the bytes read from the
// connection, cuts them into frames, runs the receiver's side of the handshake through KZSecureSession,
// opens envelopes, hands inner packets to the session and decides how the link ends.
//
// Wiring (all on the main thread, one call at a time):
// - connect: begin(connection) before the first read; it also begins the secure session on it.
// - every read completion (at most kMaximumReadBytes per read): set lastReceiverActivityUptime when the
//   chunk is not empty, then readCompleted(connection the read was made on, ...); arm the next read only
//   when it returns true.
// - stop, or a new connection: end() (or begin() with the new connection).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sender/link/wire/byte_buffer.h"
#include "sender/link/wire/monitor_packet_type.h"
#include "sender/link/wire/receive_buffer.h"
#include "sender/link/secure/secure_session.h"
#include "sender/link/secure/secure_transport.h"

// How the link ends. The session sets the status, then runs its full stop with no status of its own,
// persistArrangement true and teardown reason "sender_internal_stop"; then, when scheduleReconnect is set,
// scheduleGUIAutoReconnectIfNeeded("connection dropped").
struct KZSecureLinkEnding {
  enum class Status {
    // The receiver closed the stream: receiverClosedDuringCapture while startingCapture,
    // receiverClosedConnection while captureActive, otherwise the status stays.
    receiverClosed,
    connectionFailed,  // connectionFailed(detail)
    connectionClosed,  // connectionClosed(detail)
  };
  Status status = Status::receiverClosed;
  std::string detail;
  // Empty pairingPIN.
  bool clearPairingPIN = false;
  // Disarm the automatic reconnect and set pairingRequired.
  bool requirePairing = false;
  bool scheduleReconnect = false;

  bool operator==(const KZSecureLinkEnding&) const = default;
};

// What the receive path needs of the session. Every call is made on the main thread from inside
// readCompleted; the session may stop itself (and call end()) from any of them.
class KZSecureReceiveDelegate {
 public:
  virtual ~KZSecureReceiveDelegate() = default;
  // The PIN the user typed; empty for none.
  virtual std::string pairingPIN() const = 0;
  // The channel is established and any confirmation has been written: empty pairingPIN, set
  // pairingRequired false and run beginAuthenticatedSession().
  virtual void secureChannelEstablished() = 0;
  // An inner packet of a known type (the application dispatch). True when it stopped the session.
  virtual bool handleAppPacket(KXMonitorPacketType type, KXBytes payload) = 0;
  // The link ends as described; called at most once per connection, and nothing is dispatched after it.
  virtual void endLink(const KZSecureLinkEnding& ending) = 0;
};

// A failed read: the error's domain, numeric code and localized description.
struct KZSecureReadError {
  std::string domain;
  long code = 0;
  std::string description;
};

class KZSecureReceiveLoop {
 public:
  static constexpr std::size_t kMaximumReadBytes = 262144;
  // Until the channel is established a frame may hold at most this length field, as on the receiver.
  static constexpr std::uint32_t kPreAuthenticationMaxLength = 4096;
  // The secure-channel protocol named in the "encrypted channel established" log line.
  static constexpr const char* kProtocolName = "QV-SEC-v1";

  KZSecureReceiveLoop(KZSecureSession& secure, KZSecureReceiveDelegate& delegate);

  // Serves `connection` from now on, with an empty buffer, and binds the secure session to it (a new
  // generation). Handshake answers are written on it directly.
  void begin(std::shared_ptr<KZSecureTransport> connection);
  // Serves no connection; later completions are ignored.
  void end();

  // One read on `readOn` completed with `chunk` (possibly empty), the receiver's end-of-stream flag and
  // the read's error. Returns true when the next read should be armed on the same connection. A
  // completion for any other connection than the one served does nothing.
  bool readCompleted(const std::shared_ptr<KZSecureTransport>& readOn, std::span<const std::uint8_t> chunk,
                     bool isComplete, const std::optional<KZSecureReadError>& error);

  std::size_t bufferedBytes() const { return buffer_.size(); }

 private:
  void drainPackets();
  void drainPacketsOrThrow();
  void checkPreAuthenticationLength() const;
  void handleHello(const KXBytes& payload);
  void handleChallenge(const KXBytes& payload);
  void handleReject(const KXBytes& payload);
  bool handleEnvelope(KXBytes payload);
  void refuseUnencrypted(KXMonitorPacketType type);
  void sendHandshakeAnswer(KXBytes frame);
  void endLink(KZSecureLinkEnding ending);
  bool serving() const { return connection_ != nullptr && !ended_; }

  KZSecureSession& secure_;
  KZSecureReceiveDelegate& delegate_;
  std::shared_ptr<KZSecureTransport> connection_;
  KXReceiveBuffer buffer_;
  bool ended_ = false;
};
