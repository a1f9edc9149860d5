// TXT data from the network: decoding never fails on garbage, gives valid UTF-8 values and printable keys, and
// what it decodes encodes back to the same entries. Peer text for logs stays short and free of control bytes.

#include <cstdlib>

#include "platform/dnssd/log_text.h"
#include "platform/dnssd/txt_record.h"

using namespace qv::dnssd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TxtData txt(data, data + size);
  const auto entries = decodeTxt(txt);
  if (entries) {
    TxtEntries pairs;
    for (const auto& [key, value] : *entries) {
      if (key.empty()) std::abort();
      for (unsigned char c : key) {
        if (c < 0x20 || c > 0x7E || c == '=') std::abort();
      }
      if (utf8WithReplacement(value) != value) std::abort();
      pairs.emplace_back(key, value);
    }
    // Replacement characters can make a value longer than its entry was: only records that still fit come back.
    const auto encoded = encodeTxt(pairs);
    if (const auto* again = std::get_if<TxtData>(&encoded)) {
      if (decodeTxt(*again) != entries) std::abort();
    }
  }
  const std::string text = logText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (text.size() > kLogTextMaxBytes) std::abort();
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  return 0;
}
