#include "sender/link/wire/byte_buffer.h"

#include <cstring>

KXBytes makeBytes(std::span<const std::uint8_t> bytes) {
  KXBytes copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  return copy;
}
