#include "platform/dnssd/log_text.h"

#include <cstdio>

#include "platform/dnssd/txt_record.h"

namespace qv::dnssd {
namespace {

constexpr std::string_view kEllipsis = "...";

std::string escaped(unsigned char byte) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  return buffer;
}

// U+2028 and U+2029 break lines in many viewers.
bool isSeparator(std::string_view character) { return character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9"; }

}  // namespace

std::string logText(std::string_view text) {
  std::string out;
  std::size_t lastFit = 0;  // where the text may be cut so that the ellipsis still fits
  while (!text.empty() && out.size() <= kLogTextMaxBytes) {
    const auto lead = static_cast<unsigned char>(text.front());
    const int sequence = sequenceLength(text);
    std::size_t length = sequence > 0 ? static_cast<std::size_t>(sequence) : 0;
    if (length == 0) {
      out += escaped(lead);
      length = 1;
    } else if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == '\\')) {
      out += escaped(lead);
    } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      out += escaped(lead) + escaped(static_cast<unsigned char>(text[1]));
    } else if (isSeparator(text.substr(0, length))) {
      for (const char byte : text.substr(0, length)) out += escaped(static_cast<unsigned char>(byte));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
    if (out.size() <= kLogTextMaxBytes - kEllipsis.size()) lastFit = out.size();
  }
  if (text.empty() && out.size() <= kLogTextMaxBytes) return out;
  out.resize(lastFit);
  out.append(kEllipsis);
  return out;
}

}  // namespace qv::dnssd
