#include "sender/link/secure/peer_log_text.h"

#include <cstdint>
#include <cstdio>

namespace {

std::string escapedByte(unsigned char byte) {
  if (byte == '\\') return "\\\\";
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

// The length of the well-formed UTF-8 character at the start of `text` (not empty), or 0.
std::size_t characterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  return overlong || surrogate || code > 0x10ffff ? 0 : length;
}

// C0, DEL and C1 controls, and the line and paragraph separators: each can start a line or a sequence.
bool shownAsIs(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead >= 0x20 && lead != 0x7f && lead != '\\';
  if (character.size() == 2) return !(lead == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0);
  return character != "\xE2\x80\xA8" && character != "\xE2\x80\xA9";
}

std::string piece(std::string_view character) {
  if (shownAsIs(character)) return std::string(character);
  std::string out;
  for (const char byte : character) out += escapedByte(static_cast<unsigned char>(byte));
  return out;
}

}  // namespace

std::string kzPeerLogText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t length = characterLength(text);
    const std::string next =
        length == 0 ? escapedByte(static_cast<unsigned char>(text[0])) : piece(text.substr(0, length));
    if (out.size() + next.size() > kzPeerLogTextMaxBytes) break;
    out += next;
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}
