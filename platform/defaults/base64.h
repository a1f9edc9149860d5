#pragma once
// Standard base64 (RFC 4648 alphabet, with padding), as the domain files store data values.

#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/defaults.h"

namespace qv::defaults {

std::string base64Encode(const Bytes& bytes);
// Refuses anything but canonical padded base64 (no whitespace, no stray characters).
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace qv::defaults
