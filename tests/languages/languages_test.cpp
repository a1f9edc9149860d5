// The seven language tables: flat string objects with one key set, every key the code looks up present,
// and the English placeholders kept in every translation.

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {
const std::vector<std::string> kCodes = {"it", "en", "de", "fr", "zh", "ja", "ko"};

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> loadTable(const std::string& code) {
  const auto json = nlohmann::json::parse(readAll(fs::path(QV_SOURCE_DIR) / "Languages" / (code + ".json")));
  EXPECT_TRUE(json.is_object()) << code;
  std::map<std::string, std::string> table;
  for (const auto& [key, value] : json.items()) {
    EXPECT_TRUE(value.is_string()) << code << ": " << key << " is not a string";
    if (value.is_string()) table[key] = value.get<std::string>();
  }
  return table;
}

std::multiset<std::string> placeholders(const std::string& text) {
  static const std::regex pattern(R"(%\{[A-Za-z0-9_]+\})");
  std::multiset<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert(it->str());
  return found;
}

// Literal keys that the sources look up: "sender.…"/"common.…" literals in the sender, and the arguments of
// kx_strings_get in the receiver. Literals ending in "." are prefixes completed at run time.
std::set<std::string> keysUsedInSources() {
  static const std::regex senderKey(R"re("((?:sender|common)\.[a-z0-9_]+(?:\.[a-z0-9_]+)+)")re");
  static const std::regex receiverKey(R"re(kx_strings_get\(\s*"([^"]+)")re");
  std::set<std::string> keys;
  auto scan = [&keys](const fs::path& folder, const std::regex& pattern) {
    if (!fs::exists(folder)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = readAll(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) keys.insert((*it)[1]);
    }
  };
  scan(fs::path(QV_SOURCE_DIR) / "sender", senderKey);
  scan(fs::path(QV_SOURCE_DIR) / "receiver", receiverKey);
  return keys;
}
}  // namespace

TEST(LanguageTables, AllSevenHaveTheSameKeys) {
  const auto english = loadTable("en");
  ASSERT_FALSE(english.empty());
  for (const auto& code : kCodes) {
    const auto table = loadTable(code);
    for (const auto& [key, text] : english) {
      EXPECT_TRUE(table.count(key)) << code << " lacks " << key;
    }
    for (const auto& [key, text] : table) {
      EXPECT_TRUE(english.count(key)) << code << " has " << key << " which English lacks";
    }
  }
}

TEST(LanguageTables, TranslationsKeepTheEnglishPlaceholders) {
  const auto english = loadTable("en");
  for (const auto& code : kCodes) {
    for (const auto& [key, text] : loadTable(code)) {
      auto source = english.find(key);
      if (source == english.end()) continue;
      EXPECT_EQ(placeholders(text), placeholders(source->second)) << code << ": " << key;
    }
  }
}

TEST(LanguageTables, EveryKeyTheCodeLooksUpExists) {
  const auto english = loadTable("en");
  const auto used = keysUsedInSources();
  ASSERT_FALSE(used.empty());
  for (const auto& key : used) EXPECT_TRUE(english.count(key)) << "missing key " << key;
}
