#include "sender/link/wire/monitor_protocol.h"

#include <cstring>
#include <limits>
#include <stdexcept>

KXMonitorProtocolError::KXMonitorProtocolError(Kind kind, std::uint32_t length)
    : kind_(kind), length_(length), description_("invalid packet length " + std::to_string(length)) {}

KXMonitorProtocolError KXMonitorProtocolError::invalidPacketLength(std::uint32_t length) {
  return KXMonitorProtocolError(Kind::invalidPacketLength, length);
}

namespace KXMonitorProtocol {

namespace {

void writeHeader(KXBytes& frame, KXMonitorPacketType type, std::uint32_t length) {
  writeBE32(frame, 0, length);
  frame[kLengthFieldSize] = rawValue(type);
}

}  // namespace

KXBytes makePacket(KXMonitorPacketType type, std::span<const std::uint8_t> payload) {
  if (payload.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("packet payload does not fit a 32-bit length field");
  }
  KXBytes frame(kHeaderSize + payload.size());
  writeHeader(frame, type, static_cast<std::uint32_t>(payload.size() + 1));
  if (!payload.empty()) std::memcpy(frame.data() + kHeaderSize, payload.data(), payload.size());
  return frame;
}

namespace detail {

std::optional<KXBytes> allocateFrame(KXMonitorPacketType type, std::int64_t payloadCount) {
  if (payloadCount < 0 || payloadCount + 1 > std::int64_t{kMaxPacketLength}) return std::nullopt;
  KXBytes frame(kHeaderSize + static_cast<std::size_t>(payloadCount));
  writeHeader(frame, type, static_cast<std::uint32_t>(payloadCount + 1));
  return frame;
}

}  // namespace detail

std::uint32_t readBE32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
         std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

void writeBE32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 24);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes[offset + 2] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 3] = static_cast<std::uint8_t>(value);
}

std::optional<KXMonitorPacket> drainPacket(KXReceiveBuffer& buffer) {
  for (;;) {
    const std::span<const std::uint8_t> unread = buffer.readable();
    if (unread.size() < kHeaderSize) return std::nullopt;
    const std::uint32_t length = readBE32(unread, 0);
    if (length == 0 || length > kMaxPacketLength) throw KXMonitorProtocolError::invalidPacketLength(length);
    const std::size_t frameSize = kLengthFieldSize + length;
    if (unread.size() < frameSize) return std::nullopt;

    const std::optional<KXMonitorPacketType> type = packetTypeFromRawValue(unread[kLengthFieldSize]);
    if (!type) {
      buffer.consume(frameSize);
      continue;
    }
    KXMonitorPacket packet{*type, makeBytes(unread.subspan(kHeaderSize, length - 1))};
    buffer.consume(frameSize);
    return packet;
  }
}

}  // namespace KXMonitorProtocol
