#pragma once
// Frames: a 4-byte big-endian length L, the packet-type byte, then L - 1 payload bytes. Stateless builders
// and the parser; any thread may call them.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "sender/link/wire/byte_buffer.h"
#include "sender/link/wire/monitor_packet_type.h"
#include "sender/link/wire/receive_buffer.h"

// The only parse failure: a length field outside 1 to kMaxPacketLength.
class KXMonitorProtocolError : public std::exception {
 public:
  enum class Kind { invalidPacketLength };

  static KXMonitorProtocolError invalidPacketLength(std::uint32_t length);

  Kind kind() const { return kind_; }
  std::uint32_t length() const { return length_; }
  // "invalid packet length " and the length in decimal.
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  KXMonitorProtocolError(Kind kind, std::uint32_t length);

  Kind kind_;
  std::uint32_t length_;
  std::string description_;
};

struct KXMonitorPacket {
  KXMonitorPacketType type;
  KXBytes payload;
};

namespace KXMonitorProtocol {

inline constexpr std::size_t kLengthFieldSize = 4;
inline constexpr std::size_t kHeaderSize = kLengthFieldSize + 1;
// Largest accepted length field: the type byte plus at most 67108863 payload bytes.
inline constexpr std::uint32_t kMaxPacketLength = 0x4000000;

// The whole frame for `payload`. The payload must stay below 2^32 - 1 bytes (std::length_error otherwise);
// keeping it within kMaxPacketLength is the caller's part.
KXBytes makePacket(KXMonitorPacketType type, std::span<const std::uint8_t> payload);

namespace detail {
// A frame of kHeaderSize + payloadCount bytes with its header written and its payload area uninitialised;
// none when payloadCount is negative or the frame would exceed kMaxPacketLength.
std::optional<KXBytes> allocateFrame(KXMonitorPacketType type, std::int64_t payloadCount);
}  // namespace detail

// Builds a frame whose payload `writer` produces in place. The writer gets the payload area, exactly
// payloadCount uninitialised bytes, and must fill all of it before returning true; false abandons the frame.
// The writer is not called for payloadCount 0. None for a negative count, a payload over
// kMaxPacketLength - 1 bytes, or a writer that returned false.
template <class Writer>
  requires std::invocable<Writer&, std::span<std::uint8_t>>
std::optional<KXBytes> makeFramedPacket(KXMonitorPacketType type, std::int64_t payloadCount, Writer&& writer) {
  std::optional<KXBytes> frame = detail::allocateFrame(type, payloadCount);
  if (!frame || payloadCount == 0) return frame;
  if (!writer(std::span<std::uint8_t>(*frame).subspan(kHeaderSize))) return std::nullopt;
  return frame;
}

// The big-endian number in bytes[offset ... offset + 3]; the caller guarantees those bytes exist.
std::uint32_t readBE32(std::span<const std::uint8_t> bytes, std::size_t offset);
void writeBE32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

// Takes the next complete frame of a known type off the front of `buffer`, skipping whole frames whose type
// byte is no packet type; none when no such frame is complete yet (a partial frame stays). Throws
// KXMonitorProtocolError for a length field of 0 or above kMaxPacketLength, leaving that frame unconsumed.
std::optional<KXMonitorPacket> drainPacket(KXReceiveBuffer& buffer);

}  // namespace KXMonitorProtocol
