// Feeds the input to a receive buffer in chunks of varying size, draining after each chunk. The packets,
// the error and the bytes left over must equal those of a one-pass reading of the whole input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "sender/link/wire/monitor_protocol.h"

namespace {

namespace P = KXMonitorProtocol;

struct Frame {
  KXMonitorPacketType type;
  std::span<const std::uint8_t> payload;
};

struct Reading {
  std::vector<Frame> frames;
  std::optional<std::uint32_t> badLength;
  std::size_t leftover = 0;
};

Reading readAtOnce(std::span<const std::uint8_t> input) {
  Reading reading;
  std::size_t at = 0;
  while (input.size() - at >= P::kHeaderSize) {
    const std::uint32_t length = P::readBE32(input, at);
    if (length == 0 || length > P::kMaxPacketLength) {
      reading.badLength = length;
      break;
    }
    if (input.size() - at < P::kLengthFieldSize + length) break;
    if (const auto type = packetTypeFromRawValue(input[at + P::kLengthFieldSize])) {
      reading.frames.push_back({*type, input.subspan(at + P::kHeaderSize, length - 1)});
    }
    at += P::kLengthFieldSize + length;
  }
  reading.leftover = input.size() - at;
  return reading;
}

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t seed = data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const Reading expected = readAtOnce(input);

  KXReceiveBuffer buffer;
  std::size_t received = 0;
  std::size_t at = 0;
  std::optional<std::uint32_t> badLength;
  while (at < input.size() && !badLength) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t chunk = std::min<std::size_t>(1 + (seed >> 16) % 64, input.size() - at);
    buffer.append(input.subspan(at, chunk));
    at += chunk;
    try {
      while (auto packet = P::drainPacket(buffer)) {
        require(received < expected.frames.size());
        const Frame& frame = expected.frames[received++];
        require(packet->type == frame.type && packet->payload.size() == frame.payload.size());
        require(frame.payload.empty() ||
                std::memcmp(packet->payload.data(), frame.payload.data(), frame.payload.size()) == 0);
      }
    } catch (const KXMonitorProtocolError& error) {
      require(error.length() == P::readBE32(buffer.readable(), 0));
      badLength = error.length();
    }
  }
  require(received == expected.frames.size());
  require(badLength == expected.badLength);
  if (!badLength) require(buffer.size() == expected.leftover);
  return 0;
}
