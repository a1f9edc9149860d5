#include "platform/dnssd/txt_record.h"

namespace qv::dnssd {
namespace {

constexpr std::size_t kMaxEntryBytes = 255;
constexpr std::size_t kMaxRecordBytes = 65535;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isKeyCharacter(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '='; }

bool isValidKey(std::string_view key) {
  if (key.empty()) return false;
  for (unsigned char c : key) {
    if (!isKeyCharacter(c)) return false;
  }
  return true;
}

Error invalid(std::string message) { return Error{Error::Kind::invalidArgument, 0, std::move(message)}; }

}  // namespace

int sequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    const unsigned char c = byte(i);
    const bool ok = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return -i;
  }
  return length;
}

std::string utf8WithReplacement(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const int length = sequenceLength(bytes);
    if (length > 0) {
      text.append(bytes.substr(0, static_cast<std::size_t>(length)));
      bytes.remove_prefix(static_cast<std::size_t>(length));
    } else {
      text.append(kReplacement);
      bytes.remove_prefix(static_cast<std::size_t>(-length));
    }
  }
  return text;
}

std::variant<TxtData, Error> encodeTxt(const TxtEntries& entries) {
  TxtData data;
  for (const auto& [key, value] : entries) {
    if (!isValidKey(key)) return invalid("TXT key is empty or not printable ASCII without \"=\"");
    const std::size_t length = key.size() + 1 + value.size();
    if (length > kMaxEntryBytes) return invalid("TXT entry \"" + key + "\" is longer than 255 bytes");
    data.push_back(static_cast<std::uint8_t>(length));
    data.insert(data.end(), key.begin(), key.end());
    data.push_back('=');
    data.insert(data.end(), value.begin(), value.end());
  }
  if (data.size() > kMaxRecordBytes) return invalid("TXT record is longer than 65535 bytes");
  return data;
}

std::optional<std::map<std::string, std::string>> decodeTxt(const TxtData& data) {
  std::map<std::string, std::string> entries;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t length = data[at++];
    if (length > data.size() - at) return std::nullopt;
    const std::string_view entry(reinterpret_cast<const char*>(data.data()) + at, length);
    at += length;
    const std::size_t equals = entry.find('=');
    const std::string_view key = entry.substr(0, equals);
    if (!isValidKey(key)) continue;
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
    entries.try_emplace(std::string(key), utf8WithReplacement(value));
  }
  return entries;
}

}  // namespace qv::dnssd
