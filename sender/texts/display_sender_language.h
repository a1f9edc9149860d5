#pragma once
// The sender's seven interface languages. The case order is fixed: it is the index into the code table and
// the order in which codes are compared.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KXDisplaySenderLanguage {
 public:
  enum Value : int { italian, english, german, french, chinese, japanese, korean };

  constexpr KXDisplaySenderLanguage(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The case whose name equals `rawValue` exactly; none for any other string.
  static std::optional<KXDisplaySenderLanguage> fromRawValue(std::string_view rawValue);
  // The first identifier whose leading subtag is one of the codes, in list order; English otherwise.
  static KXDisplaySenderLanguage preferred(const std::vector<std::string>& identifiers);
  static const std::array<KXDisplaySenderLanguage, 7>& allCases();

  std::string_view rawValue() const;  // the case name, "italian" ... "korean"
  std::string_view code() const;      // the table file name, "it" ... "ko"
  int index() const { return value_; }

  // Stores the case name under "qm.kxdisplaysender.language" in the standard defaults.
  void persist() const;

 private:
  Value value_;
};

inline constexpr std::string_view kLanguageDefaultsKey = "qm.kxdisplaysender.language";
