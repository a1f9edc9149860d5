#pragma once
// DNS-SD TXT record data: a sequence of length-prefixed "key=value" strings (RFC 6763 section 6).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dnssd/error.h"

namespace qv::dnssd {

using TxtData = std::vector<std::uint8_t>;
using TxtEntries = std::vector<std::pair<std::string, std::string>>;

// The entries in the given order. A key must be 1 or more printable ASCII characters without "="; an entry
// ("key=value") longer than 255 bytes or a record longer than 65535 bytes is refused.
std::variant<TxtData, Error> encodeTxt(const TxtEntries& entries);

// Key to value text. Data that is not TXT data (a length running past the end) gives nullopt. Entries with an
// empty or non-printable key are ignored, as are later entries repeating a key; a key without "=" reads as an
// empty value. Values are decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::optional<std::map<std::string, std::string>> decodeTxt(const TxtData& data);

// `bytes` as UTF-8, each maximal invalid subpart replaced by U+FFFD.
// Length of the well-formed UTF-8 sequence at the start of `s` (not empty), or the negated length of its
// maximal invalid subpart (at least 1 byte).
int sequenceLength(std::string_view s);
std::string utf8WithReplacement(std::string_view bytes);

}  // namespace qv::dnssd
