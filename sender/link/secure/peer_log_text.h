#pragma once
// The one way text that came from the receiver reaches a log: control bytes and backslashes escaped,
// so that a peer can neither forge log lines nor steer a terminal, and cut to a bounded length.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kzPeerLogTextMaxBytes = 200;

// `text` with control characters (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029, and
// bytes that start no well-formed UTF-8 character written as \xNN per byte (backslash as \\), at most
// kzPeerLogTextMaxBytes bytes long, never cut inside an escape or a UTF-8 character.
std::string kzPeerLogText(std::string_view text);
