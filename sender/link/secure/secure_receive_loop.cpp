#include "sender/link/secure/secure_receive_loop.h"

#include <cstdio>
#include <utility>

#include "sender/link/wire/control_messages.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/link/secure/secure_log.h"

namespace {

constexpr const char* pairingRequiredText = "Pairing required — enter the 6-digit PIN shown on Receiver";
constexpr const char* incorrectPinText = "Incorrect 6-digit pairing PIN";
constexpr const char* envelopeFailedText = "Encrypted transport verification failed";
constexpr const char* unencryptedText = "Receiver is not using encrypted transport";
constexpr const char* rejectedTextPrefix = "Receiver rejected connection (";
constexpr const char* undecodableRejectReason = "auth_failed";

bool reasonClearsPin(const std::string& reason) { return reason == "invalid_pin" || reason == "rate_limited"; }

bool reasonRequiresPairing(const std::string& reason) {
  return reason == "pairing_required" || reasonClearsPin(reason);
}

KZSecureLinkEnding failed(std::string detail) {
  return {KZSecureLinkEnding::Status::connectionFailed, std::move(detail)};
}

KZSecureLinkEnding closed(std::string detail) {
  return {KZSecureLinkEnding::Status::connectionClosed, std::move(detail)};
}

std::string hexWithoutLeadingZeros(std::uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

KZSecureReceiveLoop::KZSecureReceiveLoop(KZSecureSession& secure, KZSecureReceiveDelegate& delegate)
    : secure_(secure), delegate_(delegate) {}

void KZSecureReceiveLoop::begin(std::shared_ptr<KZSecureTransport> connection) {
  secure_.begin(connection);
  connection_ = std::move(connection);
  buffer_.clear();
  ended_ = false;
}

void KZSecureReceiveLoop::end() {
  connection_.reset();
  buffer_.clear();
  ended_ = true;
}

bool KZSecureReceiveLoop::readCompleted(const std::shared_ptr<KZSecureTransport>& readOn,
                                        std::span<const std::uint8_t> chunk, bool isComplete,
                                        const std::optional<KZSecureReadError>& error) {
  if (!serving() || readOn != connection_) return false;
  if (!chunk.empty()) {
    buffer_.append(chunk);
    drainPackets();
    // An ending found in the chunk is final: the end of the stream adds nothing to it.
    if (!serving() || readOn != connection_) return false;
  }
  if (!error && !isComplete) return true;

  kzSecureConnectionLog().notice(std::string("receive: ended eof=") + (isComplete ? "true" : "false") +
                                 " domain=" + (error ? error->domain : "none") +
                                 " code=" + std::to_string(error ? error->code : 0));
  KZSecureLinkEnding ending = error ? closed(error->description) : KZSecureLinkEnding{};
  ending.scheduleReconnect = true;
  endLink(std::move(ending));
  return false;
}

void KZSecureReceiveLoop::drainPackets() {
  try {
    drainPacketsOrThrow();
  } catch (const KXMonitorProtocolError& e) {
    kzSecureConnectionLog().error("corrupt inbound stream (" + e.description() + "); closing connection");
    buffer_.clear();
    endLink(closed(e.description()));
  }
}

void KZSecureReceiveLoop::drainPacketsOrThrow() {
  while (serving()) {
    checkPreAuthenticationLength();
    std::optional<KXMonitorPacket> packet = KXMonitorProtocol::drainPacket(buffer_);
    if (!packet) return;
    switch (packet->type) {
      case KXMonitorPacketType::secureHello:
        handleHello(packet->payload);
        break;
      case KXMonitorPacketType::secureChallenge:
        handleChallenge(packet->payload);
        break;
      case KXMonitorPacketType::secureReject:
        handleReject(packet->payload);
        break;
      case KXMonitorPacketType::secureEnvelope:
        if (handleEnvelope(std::move(packet->payload))) return;
        break;
      default:
        refuseUnencrypted(packet->type);
        break;
    }
  }
}

void KZSecureReceiveLoop::checkPreAuthenticationLength() const {
  const auto readable = buffer_.readable();
  if (readable.size() < KXMonitorProtocol::kLengthFieldSize) return;
  const std::uint32_t length = KXMonitorProtocol::readBE32(readable, 0);
  if (length > kPreAuthenticationMaxLength && secure_.state() != KZSecureSession::State::established) {
    throw KXMonitorProtocolError::invalidPacketLength(length);
  }
}

void KZSecureReceiveLoop::handleHello(const KXBytes& payload) {
  const std::string pin = delegate_.pairingPIN();
  try {
    KXBytes reply = secure_.handleHello(payload, pin.empty() ? std::nullopt : std::optional<std::string_view>(pin));
    sendHandshakeAnswer(std::move(reply));
  } catch (const KZSecureError& e) {
    if (e.code() != KZSecureError::Code::pairingRequired) {
      kzSecureConnectionLog().error(std::string("sec: hello handshake failed: ") + e.what());
      return endLink(failed(e.what()));
    }
    kzSecureConnectionLog().notice("sec: receiver requires 6-digit pairing PIN");
    KZSecureLinkEnding ending = failed(pairingRequiredText);
    ending.requirePairing = true;
    endLink(std::move(ending));
  } catch (const std::exception& e) {
    kzSecureConnectionLog().error(std::string("sec: hello handshake failed: ") + e.what());
    endLink(failed(e.what()));
  }
}

void KZSecureReceiveLoop::handleChallenge(const KXBytes& payload) {
  try {
    if (std::optional<KXBytes> confirmation = secure_.handleChallenge(payload)) {
      sendHandshakeAnswer(std::move(*confirmation));
    }
  } catch (const KZSecureError& e) {
    if (e.code() != KZSecureError::Code::invalidPIN) {
      kzSecureConnectionLog().error(std::string("sec: challenge verification failed: ") + e.what());
      return endLink(failed(e.what()));
    }
    kzSecureConnectionLog().error("sec: incorrect 6-digit pairing PIN");
    KZSecureLinkEnding ending = failed(incorrectPinText);
    ending.clearPairingPIN = true;
    ending.requirePairing = true;
    return endLink(std::move(ending));
  } catch (const std::exception& e) {
    kzSecureConnectionLog().error(std::string("sec: challenge verification failed: ") + e.what());
    return endLink(failed(e.what()));
  }
  kzSecureConnectionLog().info(std::string("sec: encrypted channel established (") + kProtocolName + ")");
  delegate_.secureChannelEstablished();
}

void KZSecureReceiveLoop::handleReject(const KXBytes& payload) {
  const std::optional<RejectPayload> reject = decodeMonitorRecord<RejectPayload>(payload);
  const std::string reason = reject ? reject->reason : undecodableRejectReason;
  kzSecureConnectionLog().error("sec: receiver rejected connection reason=" + kzPeerLogText(reason));
  KZSecureLinkEnding ending = failed(rejectedTextPrefix + reason + ")");
  ending.clearPairingPIN = reasonClearsPin(reason);
  ending.requirePairing = reasonRequiresPairing(reason);
  endLink(std::move(ending));
}

bool KZSecureReceiveLoop::handleEnvelope(KXBytes payload) {
  KZSecureOpenedPacket opened;
  try {
    opened = secure_.decryptPayload(std::move(payload));
  } catch (const std::exception& e) {
    kzSecureConnectionLog().error(std::string("sec: encrypted packet failed auth: ") + e.what());
    endLink(closed(envelopeFailedText));
    return true;
  }
  if (!opened.type) return false;
  return delegate_.handleAppPacket(*opened.type, std::move(opened.payload));
}

void KZSecureReceiveLoop::refuseUnencrypted(KXMonitorPacketType type) {
  kzSecureConnectionLog().error("sec: rejected unencrypted packet type=0x" + hexWithoutLeadingZeros(rawValue(type)));
  endLink(failed(unencryptedText));
}

void KZSecureReceiveLoop::sendHandshakeAnswer(KXBytes frame) {
  // Handshake answers precede the channel: written directly, and a failed write shows up as the
  // connection's own failure.
  connection_->send(std::move(frame), [](std::optional<std::string>) {});
}

void KZSecureReceiveLoop::endLink(KZSecureLinkEnding ending) {
  ended_ = true;
  delegate_.endLink(ending);
}
