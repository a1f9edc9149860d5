#pragma once
// The sender's string store: per-language JSON tables of dotted keys, English fallback, a visible
// "[[key]]" form for missing keys and named "%{name}" placeholders.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display_sender_language.h"

class KXLocalizationStore {
 public:
  using Table = std::unordered_map<std::string, std::string>;
  // Placeholder values by name, applied in order.
  using Values = std::vector<std::pair<std::string, std::string>>;

  static KXLocalizationStore& shared();

  // A store that searches only `folders` (tests).
  explicit KXLocalizationStore(std::vector<std::filesystem::path> folders);

  // Never fails: falls back to English, then to "[[" key "]]"; placeholders without a value stay as written.
  std::string string(const std::string& key, KXDisplaySenderLanguage language, const Values& values = {});

  // The places searched for one code's table file, in order.
  std::vector<std::filesystem::path> candidateURLs(std::string_view code) const;

  // The folder searched by the shared store: share/quorvastine/Languages in the nearest folder above the
  // executable that has one (the installed prefix, or the build tree, which links the source tables).
  static std::vector<std::filesystem::path> defaultFolders();

 private:
  const Table& dictionary(KXDisplaySenderLanguage language);

  std::vector<std::filesystem::path> folders_;
  std::mutex lock_;
  std::map<std::string, Table> cache_;  // by case name; an entry never changes once present
};

// Replaces every occurrence of "%{name}" with its value, one value after the other.
std::string applyPlaceholders(std::string text, const KXLocalizationStore::Values& values);
