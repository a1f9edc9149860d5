#include "frames.h"

#include <algorithm>

namespace qvtest {

Bytes make_frame(std::uint8_t type, const Bytes& payload) {
  const std::uint32_t len = static_cast<std::uint32_t>(payload.size() + 1);
  Bytes out(payload.size() + 5);
  out[0] = static_cast<std::uint8_t>(len >> 24);
  out[1] = static_cast<std::uint8_t>(len >> 16);
  out[2] = static_cast<std::uint8_t>(len >> 8);
  out[3] = static_cast<std::uint8_t>(len);
  out[4] = type;
  std::copy(payload.begin(), payload.end(), out.begin() + 5);
  return out;
}

Bytes make_frame(std::uint8_t type, const std::string& payload) { return make_frame(type, Bytes(payload.begin(), payload.end())); }

}  // namespace qvtest
