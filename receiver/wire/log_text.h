#pragma once
// Peer-supplied text on its way into a log line: nothing the peer sends can start a line, move the cursor
// or flood the log.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t KX_LOG_TEXT_MAX_BYTES = 200;

// Control characters (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029, the backslash and bytes that are not well-formed UTF-8 become "\xNN";
// the result is at most KX_LOG_TEXT_MAX_BYTES bytes and ends in "..." when the text was cut.
std::string kx_log_text(std::string_view text);
