#include "receiver/wire/log_text.h"

#include <cstdio>

#include "receiver/wire/utf8.h"

namespace {

constexpr std::string_view kCutMark = "...";

// Control characters and the line and paragraph separators: each can start a line or a terminal sequence.
bool shown_as_is(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first >= 0x20 && first != 0x7F && first != '\\';
  const bool c1_control = character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
  const bool separator = character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9";
  return !c1_control && !separator;
}

// One character, or one byte that starts no well-formed character.
void append_piece(std::string& out, std::string_view piece, bool well_formed) {
  if (well_formed && shown_as_is(piece)) {
    out += piece;
    return;
  }
  for (const char c : piece) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    out += hex;
  }
}

}  // namespace

std::string kx_log_text(std::string_view text) {
  std::string out;
  std::size_t cut_at = 0;  // the longest run of whole pieces that leaves room for the cut mark
  while (!text.empty()) {
    const std::size_t valid = kx_utf8_sequence_length(text);
    const std::size_t len = valid == 0 ? 1 : valid;
    append_piece(out, text.substr(0, len), valid != 0);
    text.remove_prefix(len);
    if (out.size() <= KX_LOG_TEXT_MAX_BYTES - kCutMark.size()) cut_at = out.size();
    if (out.size() > KX_LOG_TEXT_MAX_BYTES) break;
  }
  if (text.empty() && out.size() <= KX_LOG_TEXT_MAX_BYTES) return out;
  out.resize(cut_at);
  out += kCutMark;
  return out;
}
