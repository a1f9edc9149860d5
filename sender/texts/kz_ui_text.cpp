#include "sender/texts/kz_ui_text.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr std::string_view kPlaceholder = "%@";

KZUIText::Table buildTable(std::span<const KZUIText::Pair> pairs, const char* tableName) {
  KZUIText::Table table;
  table.reserve(pairs.size());
  for (const auto& [english, translation] : pairs) {
    if (!table.emplace(english, translation).second) {
      // The tables are compiled in; a repeated key is a build defect, not a runtime condition.
      std::fprintf(stderr, "Quorvastine: duplicate key in the %s text table: %.*s\n", tableName,
                   static_cast<int>(english.size()), english.data());
      std::abort();
    }
  }
  return table;
}

struct CurrentLanguage {
  std::mutex lock;
  KXDisplaySenderLanguage value = KXDisplaySenderLanguage::english;
};

CurrentLanguage& currentLanguage() {
  static CurrentLanguage state;
  return state;
}

}  // namespace

const KZUIText::Table& KZUIText::japanese() {
  static const Table table = buildTable(japanesePairs(), "Japanese");
  return table;
}

const KZUIText::Table& KZUIText::korean() {
  static const Table table = buildTable(koreanPairs(), "Korean");
  return table;
}

std::string KZUIText::translate(const std::string& english, KXDisplaySenderLanguage language) {
  const Table* table = nullptr;
  if (language == KXDisplaySenderLanguage::japanese) table = &japanese();
  if (language == KXDisplaySenderLanguage::korean) table = &korean();
  if (table == nullptr) return english;
  const auto found = table->find(english);
  return found == table->end() ? english : found->second;
}

std::string KZUIText::pick(KXDisplaySenderLanguage language, const std::string& english,
                           const std::string& chinese) {
  if (language == KXDisplaySenderLanguage::chinese) return chinese;
  return translate(english, language);
}

std::string KZUIText::format(std::string_view text, std::initializer_list<std::string_view> arguments) {
  std::string result;
  result.reserve(text.size());
  auto argument = arguments.begin();
  std::size_t start = 0;
  while (argument != arguments.end()) {
    const std::size_t at = text.find(kPlaceholder, start);
    if (at == std::string_view::npos) break;
    result.append(text.substr(start, at - start));
    result.append(*argument++);
    start = at + kPlaceholder.size();
  }
  result.append(text.substr(start));
  return result;
}

KXDisplaySenderLanguage KZUIText::current() {
  auto& state = currentLanguage();
  std::lock_guard guard(state.lock);
  return state.value;
}

void KZUIText::setCurrent(KXDisplaySenderLanguage language) {
  auto& state = currentLanguage();
  std::lock_guard guard(state.lock);
  state.value = language;
}
