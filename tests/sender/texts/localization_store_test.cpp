#include "sender/texts/localization_store.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/defaults/defaults.h"
#include "sender/texts/display_sender_language.h"

namespace fs = std::filesystem;
using L = KXDisplaySenderLanguage;

namespace {

class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("qv-l10n-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(counter_++))) {
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path_ / name) << text; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

}  // namespace

TEST(PreferredLanguage, ChoosesTheFirstKnownLeadingSubtag) {
  struct Case {
    std::vector<std::string> identifiers;
    L expected;
  };
  const std::vector<Case> cases = {
      {{"de-CH", "en-US"}, L::german},
      {{"pt-BR", "zh-Hans-CN"}, L::chinese},
      {{"ZH-hant"}, L::chinese},
      {{"-fr"}, L::french},
      {{}, L::english},
      {{"pt-BR", "sv"}, L::english},
      {{"", "---", "ko-KR"}, L::korean},
      {{"ja"}, L::japanese},
      {{"it-IT"}, L::italian},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(L::preferred(c.identifiers), c.expected) << (c.identifiers.empty() ? "(empty)" : c.identifiers[0]);
  }
}

TEST(PreferredLanguage, RawValuesAreExactCaseNames) {
  EXPECT_EQ(L::fromRawValue("english"), L(L::english));
  EXPECT_EQ(L::fromRawValue("korean"), L(L::korean));
  EXPECT_FALSE(L::fromRawValue("English"));
  EXPECT_FALSE(L::fromRawValue("en"));
  EXPECT_FALSE(L::fromRawValue(""));
  for (auto language : L::allCases()) EXPECT_EQ(L::fromRawValue(language.rawValue()), language);
}

TEST(PreferredLanguage, PersistWritesTheCaseName) {
  TempFolder config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  qv::defaults::Domain domain("com.quorvastine.sender", config.path() / "quorvastine");
  L(L::french).persist();
  domain.reload();
  EXPECT_EQ(domain.string("qm.kxdisplaysender.language"), "french");
}

TEST(LocalizationStore, FallsBackToEnglishThenToTheBracketedKey) {
  TempFolder folder;
  folder.write("en.json", R"({"a.only_en": "English %{x}", "a.both": "Both"})");
  folder.write("de.json", R"({"a.both": "Beide"})");
  KXLocalizationStore store({folder.path()});
  EXPECT_EQ(store.string("a.both", L::german), "Beide");
  EXPECT_EQ(store.string("a.only_en", L::german, {{"x", "1"}}), "English 1");
  EXPECT_EQ(store.string("a.only_en", L::korean), "English %{x}");
  EXPECT_EQ(store.string("sender.menu.quit", L::german), "[[sender.menu.quit]]");
  // The fallback form goes through the placeholder step too.
  EXPECT_EQ(store.string("k.%{n}", L::english, {{"n", "7"}}), "[[k.7]]");
}

TEST(LocalizationStore, ReplacesEveryOccurrenceCaseSensitively) {
  TempFolder folder;
  folder.write("en.json", R"({"t": "%{index} and %{index} but not %{Index} nor %{other}"})");
  KXLocalizationStore store({folder.path()});
  EXPECT_EQ(store.string("t", L::english, {{"index", "2"}}), "2 and 2 but not %{Index} nor %{other}");
}

TEST(LocalizationStore, SkipsATableWithANonStringValue) {
  TempFolder first, second;
  first.write("fr.json", R"({"k": "premier", "n": 3})");
  second.write("fr.json", R"({"k": "second"})");
  KXLocalizationStore store({first.path(), second.path()});
  EXPECT_EQ(store.string("k", L::french), "second");

  TempFolder only;
  only.write("fr.json", R"({"k": "x", "n": 3})");
  only.write("en.json", R"({"k": "english"})");
  KXLocalizationStore alone({only.path()});
  EXPECT_EQ(alone.string("k", L::french), "english");
}

TEST(LocalizationStore, SkipsInvalidJsonAndNonObjects) {
  TempFolder bad, array, good;
  bad.write("it.json", "{not json");
  array.write("it.json", R"(["a"])");
  good.write("it.json", R"({"k": "ciao"})");
  KXLocalizationStore store({bad.path(), array.path(), good.path()});
  EXPECT_EQ(store.string("k", L::italian), "ciao");
}

TEST(LocalizationStore, AMissingTableIsNotSearchedAgain) {
  TempFolder folder;
  folder.write("en.json", R"({"k": "english"})");
  KXLocalizationStore store({folder.path()});
  EXPECT_EQ(store.string("k", L::japanese), "english");
  folder.write("ja.json", R"({"k": "日本語"})");
  EXPECT_EQ(store.string("k", L::japanese), "english");
}

TEST(LocalizationStore, CandidatesFollowTheFolderOrder) {
  KXLocalizationStore store({"/a", "/b"});
  EXPECT_EQ(store.candidateURLs("zh"), (std::vector<fs::path>{"/a/zh.json", "/b/zh.json"}));
}

TEST(LocalizationStore, SharedStoreFindsTheSourceTables) {
  EXPECT_EQ(KXLocalizationStore::shared().string("sender.status.ready", L::english), "Ready");
}

// Run from the build tree, the tables are found through the build tree's share folder; the source
// tree's own path is nowhere in the program, so an installed copy never reads from it.
TEST(LocalizationStore, TheBuildTreeFindsTheTablesWithoutTheSourcePathCompiledIn) {
  const auto folders = KXLocalizationStore::defaultFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(fs::exists(folders[0] / "en.json")) << folders[0];
  EXPECT_EQ(fs::canonical(folders[0]), fs::canonical(fs::path(QV_SOURCE_DIR) / "Languages"));

  std::ifstream program("/proc/self/exe", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(std::string(QV_SOURCE_DIR) + "/Languages"), std::string::npos);
}
