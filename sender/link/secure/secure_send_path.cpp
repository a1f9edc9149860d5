// The send path of KZSecureSession: every frame of a connection goes through the one serial send queue.
#include <cstdio>
#include <string>

#include "platform/frametrace/frame_trace.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_log.h"
#include "sender/link/secure/secure_session.h"

namespace {

bool isHandshakePacket(std::uint8_t type) {
  switch (type) {
    case rawValue(KXMonitorPacketType::secureHello):
    case rawValue(KXMonitorPacketType::secureHelloReply):
    case rawValue(KXMonitorPacketType::secureChallenge):
    case rawValue(KXMonitorPacketType::secureReject):
    case rawValue(KXMonitorPacketType::securePairingConfirm):
      return true;
    default:
      return false;
  }
}

std::string hexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

void complete(const KZSecureSendCompletion& completion, std::optional<KZSecureSendError> error) {
  if (completion) completion(std::move(error));
}

void drop(const KZSecureSendCompletion& completion, std::string why) {
  complete(completion, KZSecureSendError{KZSecureSendError::Kind::dropped, std::move(why)});
}

KZSecureTransport::Completion transportCompletion(KZSecureSendCompletion completion) {
  return [completion = std::move(completion)](std::optional<std::string> error) {
    if (error) {
      complete(completion, KZSecureSendError{KZSecureSendError::Kind::connection, std::move(*error)});
    } else {
      complete(completion, std::nullopt);
    }
  };
}

}  // namespace

void KZSecureSession::sendPlainFramedPacket(KXBytes frame, std::shared_ptr<KZSecureTransport> over,
                                            KZSecureSendCompletion completion) {
  const std::uint64_t generation = currentGeneration();
  txQueue_->async([this, frame = std::move(frame), generation, over = std::move(over),
                   completion = std::move(completion)]() mutable {
    sendOnQueue(frame, generation, over, completion);
  });
}

void KZSecureSession::sendTeardownAndReset(KXBytes frame, std::shared_ptr<KZSecureTransport> over,
                                           KZSecureSendCompletion completion) {
  std::shared_ptr<PendingTeardown> teardown = registerTeardown(over);
  txQueue_->async([this, frame = std::move(frame), teardown = std::move(teardown), over = std::move(over),
                   completion = std::move(completion)]() mutable {
    sendTeardownOnQueue(frame, *teardown, over, completion);
  });
}

void KZSecureSession::sendOnQueue(KXBytes& frame, std::uint64_t generation,
                                  const std::shared_ptr<KZSecureTransport>& over,
                                  KZSecureSendCompletion& completion) {
  if (frame.size() < KXMonitorProtocol::kHeaderSize) return drop(completion, "frame shorter than its header");
  bool stale = false;
  std::optional<TxReservation> reservation = reserveTxSequence(generation, over, stale);
  if (stale) return drop(completion, "frame of another connection");
  if (!reservation) {
    const std::uint8_t type = frame[KXMonitorProtocol::kLengthFieldSize];
    if (isHandshakePacket(type)) return over->send(std::move(frame), transportCompletion(std::move(completion)));
    kzSecureConnectionLog().error("sec: dropped packet type=" + hexByte(type) +
                                  " handed over before the encrypted channel was established");
    return drop(completion, "encrypted channel not established");
  }

  std::optional<KXBytes> envelope;
  try {
    envelope = sealPlaintext(std::span<const std::uint8_t>(frame).subspan(KXMonitorProtocol::kLengthFieldSize),
                             reservation->key, reservation->seq);
  } catch (const std::exception& e) {
    // The sequence number stays used: the receiver refuses the next envelope and the link ends.
    kzSecureConnectionLog().error(std::string("sec: frame not sealed: ") + e.what());
    return drop(completion, "frame not sealed");
  }
  const std::uint64_t seq = reservation->seq;
  reservation.reset();
  const std::uint8_t type = frame[KXMonitorProtocol::kLengthFieldSize];
  frame = KXBytes();
  if (!qv::frametrace::enabled()) return over->send(std::move(*envelope), transportCompletion(std::move(completion)));
  qv::frametrace::mark("sealed", static_cast<std::int64_t>(seq), type);
  const auto bytes = static_cast<std::int64_t>(envelope->size());
  over->send(std::move(*envelope), [seq, bytes, next = transportCompletion(std::move(completion))](
                                       std::optional<std::string> error) {
    qv::frametrace::mark("written", static_cast<std::int64_t>(seq), bytes);
    next(std::move(error));
  });
}

void KZSecureSession::sendTeardownOnQueue(KXBytes& frame, PendingTeardown& teardown,
                                          const std::shared_ptr<KZSecureTransport>& over,
                                          KZSecureSendCompletion& completion) {
  std::optional<KXBytes> envelope;
  // Reserved and reset in one step, so that a connection begun meanwhile keeps its handshake.
  std::optional<TxReservation> reservation = takeTeardownReservation(teardown);
  if (reservation && frame.size() >= KXMonitorProtocol::kHeaderSize) {
    try {
      envelope = sealPlaintext(std::span<const std::uint8_t>(frame).subspan(KXMonitorProtocol::kLengthFieldSize),
                               reservation->key, reservation->seq);
    } catch (const std::exception& e) {
      kzSecureConnectionLog().error(std::string("sec: teardown not sealed: ") + e.what());
    }
  }
  reservation.reset();
  // Nothing but the handshake travels unsealed: without a channel the connection only closes.
  if (!envelope) kzSecureConnectionLog().notice("sec: no encrypted channel for the teardown; closing without it");
  over->sendFinal(envelope ? std::move(*envelope) : KXBytes(), transportCompletion(std::move(completion)));
}
