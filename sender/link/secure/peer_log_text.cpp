#include "sender/link/secure/peer_log_text.h"

#include <cstdio>

namespace {

std::string escaped(unsigned char byte) {
  if (byte == '\\') return "\\\\";
  if (byte >= 0x20 && byte != 0x7f) return std::string(1, static_cast<char>(byte));
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

// The length of the UTF-8 character starting with `lead` (1 for anything that does not start one).
std::size_t characterLength(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf7) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc0) return 2;
  return 1;
}

}  // namespace

std::string kzPeerLogText(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = characterLength(lead);
    if (at + length > text.size()) length = 1;
    const std::string piece = length == 1 ? escaped(lead) : std::string(text.substr(at, length));
    if (out.size() + piece.size() > kzPeerLogTextMaxBytes) break;
    out += piece;
    at += length;
  }
  return out;
}
