#include "display_sender_language.h"

#include "platform/defaults/defaults.h"
#include "sender/texts/plain_text.h"

namespace {
constexpr std::array<std::string_view, 7> kNames = {"italian", "english", "german", "french",
                                                    "chinese", "japanese", "korean"};
constexpr std::array<std::string_view, 7> kCodes = {"it", "en", "de", "fr", "zh", "ja", "ko"};

// The first non-empty piece between hyphens, lower-cased; empty when there is none.
std::string leadingSubtag(std::string_view identifier) {
  std::size_t start = 0;
  while (start < identifier.size()) {
    std::size_t end = identifier.find('-', start);
    if (end == std::string_view::npos) end = identifier.size();
    if (end > start) return kxAsciiLowercased(identifier.substr(start, end - start));
    start = end + 1;
  }
  return {};
}
}  // namespace

std::optional<KXDisplaySenderLanguage> KXDisplaySenderLanguage::fromRawValue(std::string_view rawValue) {
  for (auto language : allCases()) {
    if (language.rawValue() == rawValue) return language;
  }
  return std::nullopt;
}

KXDisplaySenderLanguage KXDisplaySenderLanguage::preferred(const std::vector<std::string>& identifiers) {
  for (const auto& identifier : identifiers) {
    const std::string piece = leadingSubtag(identifier);
    for (auto language : allCases()) {
      if (language.code() == piece) return language;
    }
  }
  return english;
}

const std::array<KXDisplaySenderLanguage, 7>& KXDisplaySenderLanguage::allCases() {
  static const std::array<KXDisplaySenderLanguage, 7> all = {italian, english, german,  french,
                                                             chinese, japanese, korean};
  return all;
}

std::string_view KXDisplaySenderLanguage::rawValue() const { return kNames[value_]; }
std::string_view KXDisplaySenderLanguage::code() const { return kCodes[value_]; }

void KXDisplaySenderLanguage::persist() const {
  qv::defaults::Domain::standard().set(std::string(kLanguageDefaultsKey), std::string(rawValue()));
}
