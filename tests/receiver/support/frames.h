#pragma once
// Frames as they travel on the link, for tests that write bytes to the receiver or read its answers.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<std::uint8_t>;

// One frame: type and payload.
struct Frame {
  std::uint8_t type = 0;
  Bytes payload;
};

// length (BE, 1 + payload) || type || payload, whatever the type and size, so that tests can also write
// frames no sender would.
Bytes make_frame(std::uint8_t type, const Bytes& payload);
Bytes make_frame(std::uint8_t type, const std::string& payload);

}  // namespace qvtest
