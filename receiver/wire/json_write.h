#pragma once
// The receiver's JSON writer: one flat object, members in the order added, no spaces. Strings are
// escaped so that the result is always valid JSON: quote and backslash with a backslash, newline,
// carriage return and tab as \n \r \t, other control characters as \u00XX, and byte sequences that are
// not UTF-8 as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct kx_json_writer {
  std::string text = "{";
  bool has_member = false;
};

void kx_json_write_string(kx_json_writer* w, std::string_view key, std::string_view value);
void kx_json_write_int(kx_json_writer* w, std::string_view key, std::int64_t value);
void kx_json_write_bool(kx_json_writer* w, std::string_view key, bool value);
// Closes the object and returns its text.
const std::string& kx_json_write_finish(kx_json_writer* w);

// Appends the escaped form of `value` (without the surrounding quotes).
void kx_json_write_escaped(std::string& out, std::string_view value);
