#pragma once
// UTF-8 helpers for texts that cross the wire.

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one (or `s` is empty).
[[nodiscard]] std::size_t kx_utf8_sequence_length(std::string_view s);
// The longest prefix of `s` of at most `max_bytes` bytes that does not split a sequence.
std::string_view kx_utf8_cut(std::string_view s, std::size_t max_bytes);
// The longest prefix of `s` of at most `max_chars` characters: a well-formed sequence is one character and
// is never split; any other byte counts as one.
std::string_view kx_utf8_cut_chars(std::string_view s, std::size_t max_chars);
