#include "receiver/texts/i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const std::string kFixtures = QV_TEST_DATA_DIR "/receiver/languages";
const std::string kShippedTables = QV_SOURCE_DIR "/Languages";

std::string normalized(const char* text) {
  char out[KX_I18N_CODE_SIZE];
  kx_i18n_normalize_language(text, out);
  return out;
}

TEST(LanguageChoice, NormalisesLocaleTexts) {
  const struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"fr_FR.UTF-8", "fr"},
      {"zh_TW", "zh"},
      {"zh-Hant", "zh"},
      {"de_DE.UTF-8", "de"},
      {"JA", "ja"},
      {"ko_KR.eucKR", "ko"},
      {"C.UTF-8", "c"},
      {"toolonglanguage", "toolong"},
      {"", "en"},
      {".UTF-8", "en"},
      {nullptr, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalized(c.text), c.code) << (c.text ? c.text : "(null)");
  }
}

TEST(LanguageChoice, RuntimeThenKxLangThenLang) {
  const struct {
    const char* runtime;
    const char* kx_lang;
    const char* lang;
    const char* code;
  } cases[] = {
      {"", nullptr, "fr_FR.UTF-8", "fr"},
      {"", nullptr, "zh_TW", "zh"},
      {"", "de_DE.UTF-8", "fr_FR.UTF-8", "de"},  // KX_LANG before LANG
      {"", "en", "fr_FR.UTF-8", "en"},           // an explicit English choice is kept
      {"", "", "ja_JP.UTF-8", "ja"},             // an empty KX_LANG is no choice
      {"ko", "de", "fr_FR.UTF-8", "ko"},         // the runtime language wins
      {"", nullptr, nullptr, "en"},
      {"", nullptr, "", "en"},
      {"", nullptr, "xx_YY", "xx"},  // unknown codes fall back when loading
  };
  for (const auto& c : cases) {
    char out[KX_I18N_CODE_SIZE];
    kx_i18n_choose_language(c.runtime, c.kx_lang, c.lang, out);
    EXPECT_STREQ(out, c.code) << c.runtime << "|" << (c.kx_lang ? c.kx_lang : "(null)") << "|"
                              << (c.lang ? c.lang : "(null)");
  }
}

TEST(LanguageFiles, LoadsFlatObjectsOfStringsOnly) {
  kx_i18n_table table;
  ASSERT_EQ(kx_i18n_try_load(kFixtures.c_str(), "en", &table), 0);
  EXPECT_EQ(table.at("escapes"), "tab\there \"quoted\" back\\slash caf\xC3\xA9 \xF0\x9F\x98\x80");
  ASSERT_EQ(kx_i18n_try_load(kFixtures.c_str(), "fr", &table), 0);  // whitespace around tokens
  EXPECT_EQ(table.at("greeting"), "Bonjour");
  EXPECT_EQ(kx_i18n_try_load(kFixtures.c_str(), "ko", &table), 0);
  EXPECT_TRUE(table.empty());

  EXPECT_EQ(kx_i18n_try_load(kFixtures.c_str(), "de", &table), -1);  // a number as a value
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(kx_i18n_try_load(kFixtures.c_str(), "ja", &table), -1);  // cut short
  EXPECT_EQ(kx_i18n_try_load(kFixtures.c_str(), "it", &table), -1);  // no file
  for (const char* code : {"xx", "../languages/en", "EN", ""}) {
    EXPECT_EQ(kx_i18n_try_load(kFixtures.c_str(), code, &table), -1) << code;
  }
}

TEST(LanguageFiles, ShippedTablesAllLoadWithTheReceiverKeys) {
  for (const char* code : {"it", "en", "de", "fr", "zh", "ja", "ko"}) {
    kx_i18n_table table;
    ASSERT_EQ(kx_i18n_try_load(kShippedTables.c_str(), code, &table), 0) << code;
    for (const char* key : {"receiver.mode.idle_hidpi", "receiver.mode.idle_native", "receiver.mode.default",
                            "receiver.status.waiting_for_sender", "receiver.notice.sender_quit_1",
                            "receiver.notice.sender_quit_2"}) {
      EXPECT_EQ(table.count(key), 1u) << code << " " << key;
    }
  }
}

// Loads the tables from the fixture folder with the given environment; restores everything afterwards.
class LanguageTables : public ::testing::Test {
 protected:
  void SetUp() override {
    kx_i18n_set_runtime_language("auto");
    kx_i18n_use_folders(kFixtures.c_str(), "");
  }
  void TearDown() override {
    unsetenv("KX_LANG");
    unsetenv("LANG");
    kx_i18n_set_runtime_language("auto");
    kx_i18n_use_folders(nullptr, nullptr);
  }
  static void environment(const char* kx_lang, const char* lang) {
    kx_lang ? setenv("KX_LANG", kx_lang, 1) : unsetenv("KX_LANG");
    lang ? setenv("LANG", lang, 1) : unsetenv("LANG");
    kx_i18n_reset_loaded_state();
  }
};

TEST_F(LanguageTables, FrenchLocaleWithEnglishFallback) {
  environment(nullptr, "fr_FR.UTF-8");
  ASSERT_EQ(kx_i18n_init(), 0);
  EXPECT_STREQ(kx_i18n_current_language(), "fr");
  EXPECT_STREQ(kx_i18n_get("greeting"), "Bonjour");
  EXPECT_STREQ(kx_i18n_get("only.english"), "English only");
  EXPECT_STREQ(kx_i18n_get("nowhere.at.all"), "[[nowhere.at.all]]");
  EXPECT_STREQ(kx_i18n_get(""), "");
  EXPECT_STREQ(kx_i18n_get(nullptr), "");
}

TEST_F(LanguageTables, ActiveLanguageByEnvironment) {
  const struct {
    const char* kx_lang;
    const char* lang;
    const char* current;
    const char* greeting;
  } cases[] = {
      {"zh_TW", "fr_FR.UTF-8", "zh", "你好"},   // KX_LANG first
      {nullptr, "zh_TW.UTF-8", "zh", "你好"},   // then LANG
      {nullptr, "xx_YY.UTF-8", "en", "Hello"},  // no table for the code
      {nullptr, "de_DE.UTF-8", "en", "Hello"},  // table with a number: rejected whole
      {nullptr, "ja_JP.UTF-8", "en", "Hello"},  // malformed table
      {nullptr, "ko_KR.UTF-8", "en", "Hello"},  // empty table: English shows through
      {nullptr, "C.UTF-8", "en", "Hello"},      // the C locale
      {nullptr, nullptr, "en", "Hello"},        // nothing set
  };
  for (const auto& c : cases) {
    environment(c.kx_lang, c.lang);
    EXPECT_STREQ(kx_i18n_current_language(), c.current) << (c.lang ? c.lang : "(null)");
    EXPECT_STREQ(kx_i18n_get("greeting"), c.greeting) << (c.lang ? c.lang : "(null)");
  }
}

TEST_F(LanguageTables, RuntimeLanguageOverridesAndClears) {
  environment("zh", nullptr);
  kx_i18n_set_runtime_language("fr-CA");
  EXPECT_STREQ(kx_i18n_current_language(), "fr");
  EXPECT_STREQ(kx_i18n_get("greeting"), "Bonjour");
  kx_i18n_set_runtime_language("auto");
  EXPECT_STREQ(kx_i18n_get("greeting"), "你好");
  kx_i18n_set_runtime_language("fr");
  kx_i18n_set_runtime_language("");
  EXPECT_STREQ(kx_i18n_current_language(), "zh");
}

TEST_F(LanguageTables, NoTableAtAllFailsAndRetries) {
  kx_i18n_use_folders("/nonexistent", "");
  environment(nullptr, "fr_FR.UTF-8");
  EXPECT_EQ(kx_i18n_init(), -1);
  EXPECT_STREQ(kx_i18n_get("greeting"), "[[greeting]]");
  kx_i18n_use_folders(kFixtures.c_str(), "");
  EXPECT_STREQ(kx_i18n_get("greeting"), "Bonjour");
}

TEST_F(LanguageTables, DevelopmentFolderAfterTheInstalledOne) {
  kx_i18n_use_folders("/nonexistent", kFixtures.c_str());
  environment(nullptr, "fr_FR.UTF-8");
  EXPECT_STREQ(kx_i18n_get("greeting"), "Bonjour");
  EXPECT_STREQ(kx_i18n_get("only.english"), "English only");
}

TEST_F(LanguageTables, FormatsNamedPlaceholders) {
  environment("en", nullptr);
  const kx_i18n_pair pairs[] = {{"mode", "2560 x 1440"}, {"panel", ""}};
  char out[128];
  kx_i18n_format(out, sizeof out, "mode", pairs, 2);
  EXPECT_STREQ(out, "Mode 2560 x 1440 on ");
  kx_i18n_format(out, sizeof out, "mode", pairs, 1);
  EXPECT_STREQ(out, "Mode 2560 x 1440 on %{panel}");
  kx_i18n_format(out, sizeof out, "unclosed", pairs, 2);
  EXPECT_STREQ(out, "Total %{count");
  kx_i18n_format(out, sizeof out, "missing.key", pairs, 2);
  EXPECT_STREQ(out, "[[missing.key]]");

  const kx_i18n_pair recursive[] = {{"mode", "%{panel}"}, {"panel", "P"}};
  kx_i18n_format(out, sizeof out, "mode", recursive, 2);
  EXPECT_STREQ(out, "Mode %{panel} on P");
}

TEST_F(LanguageTables, CutsOnCharacterBoundaries) {
  environment("zh", nullptr);
  char out[5];  // "你好" is six bytes
  kx_i18n_copy(out, sizeof out, "greeting");
  EXPECT_STREQ(out, "你");
  kx_i18n_format(out, sizeof out, "greeting", nullptr, 0);
  EXPECT_STREQ(out, "你");
  char tiny[1] = {'x'};
  kx_i18n_copy(tiny, sizeof tiny, "greeting");
  EXPECT_EQ(tiny[0], '\0');
}

TEST_F(LanguageTables, BuildDefaultsFindTheSourceTables) {
  kx_i18n_use_folders(nullptr, nullptr);
  environment(nullptr, "fr_FR.UTF-8");
  EXPECT_STREQ(kx_i18n_current_language(), "fr");
  EXPECT_STREQ(kx_i18n_get("receiver.mode.default"), "Mode d’affichage pas encore détecté");
}

}  // namespace
