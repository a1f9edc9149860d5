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

// Length of the well-formed UTF-8 character at the start of `s`, or 0 when it is not one.
std::size_t characterLength(std::string_view s) {
  const std::string_view prefix = s.substr(0, 4);
  for (std::size_t length = 1; length <= prefix.size(); ++length) {
    const std::string candidate(prefix.substr(0, length));
    if (utf8WithReplacement(candidate) == candidate) return length;
  }
  return 0;
}

}  // namespace

std::string logText(std::string_view text) {
  std::string out;
  std::size_t lastFit = 0;  // where the text may be cut so that the ellipsis still fits
  while (!text.empty() && out.size() <= kLogTextMaxBytes) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = characterLength(text);
    if (length == 0) {
      out += escaped(lead);
      length = 1;
    } else if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == '\\')) {
      out += escaped(lead);
    } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      out += escaped(lead) + escaped(static_cast<unsigned char>(text[1]));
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
