#pragma once
// Peer-supplied text (service names) on its way into a log line: it cannot start a line or flood the log.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::dnssd {

inline constexpr std::size_t kLogTextMaxBytes = 200;

// Control characters (C0, DEL, C1), the separators U+2028 and U+2029, the backslash and bytes that are not well-formed UTF-8 become "\xNN"; the
// result is at most kLogTextMaxBytes bytes and ends in "..." when the text was cut.
std::string logText(std::string_view text);

}  // namespace qv::dnssd
