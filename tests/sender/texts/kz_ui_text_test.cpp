#include "sender/texts/kz_ui_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using L = KXDisplaySenderLanguage;

namespace {

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

// Declared first: every test runs in its own process, and nothing has set the language yet.
TEST(KZUIText, CurrentIsEnglishUntilSet) { EXPECT_EQ(KZUIText::current(), L::english); }

TEST(KZUIText, TablesHold363UniqueKeysInTheSameOrder) {
  const auto japanese = KZUIText::japanesePairs();
  const auto korean = KZUIText::koreanPairs();
  ASSERT_EQ(japanese.size(), 363u);
  ASSERT_EQ(korean.size(), 363u);
  std::set<std::string_view> keys;
  for (std::size_t i = 0; i < japanese.size(); ++i) {
    EXPECT_EQ(japanese[i].first, korean[i].first) << "row " << i;
    EXPECT_TRUE(keys.insert(japanese[i].first).second) << "repeated key: " << japanese[i].first;
  }
  EXPECT_EQ(KZUIText::japanese().size(), 363u);
  EXPECT_EQ(KZUIText::korean().size(), 363u);
}

TEST(KZUIText, TranslationsKeepPlaceholdersAndAreNeverEmpty) {
  for (const auto pairs : {KZUIText::japanesePairs(), KZUIText::koreanPairs()}) {
    for (const auto& [english, translation] : pairs) {
      EXPECT_FALSE(translation.empty()) << english;
      EXPECT_EQ(occurrences(translation, "%@"), occurrences(english, "%@")) << english << " -> " << translation;
      EXPECT_EQ(occurrences(translation, "%"), occurrences(english, "%")) << english << " -> " << translation;
      EXPECT_EQ(occurrences(translation, "\n"), occurrences(english, "\n")) << english;
    }
  }
}

TEST(KZUIText, ProductNamesStayInLatinLetters) {
  for (const std::string name : {"MacBook", "Night Shift", "True Tone", "PIN", "Thunderbolt"}) {
    EXPECT_EQ(KZUIText::translate(name, L::japanese), name);
    EXPECT_EQ(KZUIText::translate(name, L::korean), name);
    for (const auto pairs : {KZUIText::japanesePairs(), KZUIText::koreanPairs()}) {
      for (const auto& [english, translation] : pairs) {
        EXPECT_EQ(occurrences(translation, name), occurrences(english, name)) << english << " -> " << translation;
      }
    }
  }
  EXPECT_EQ(KZUIText::translate("OK", L::japanese), "OK");
}

TEST(KZUIText, SampleRows) {
  struct Row {
    std::string english, japanese, korean;
  };
  const std::vector<Row> rows = {
      {"%@ Brightness", "%@の輝度", "%@ 밝기"},
      {"%@ fps", "%@ fps", "%@ fps"},
      {"%@ is not connected", "%@は接続されていません", "%@에 연결되어 있지 않습니다"},
      {"%@%@ · Active", "%@%@ · 接続中", "%@%@ · 사용 중"},
      {"%@ runs smoother on this Mac", "このMacでは「%@」の方がなめらかに動きます",
       "이 Mac에서는 %@ 화질이 더 부드럽습니다"},
      {"Connecting to %@…", "%@に接続中…", "%@에 연결 중…"},
      {"Crisp Text · 4:4:4 LZ4", "Crisp Text · 4:4:4 LZ4", "Crisp Text · 4:4:4 LZ4"},
      {"Network Link (experimental)", "ネットワークリンク（実験的）", "네트워크 링크(실험적)"},
      {"Thunderbolt Bridge", "Thunderboltブリッジ", "Thunderbolt 브리지"},
      {"Zero-Encode Direct · Raw NV12 P3", "エンコードなし直送 · Raw NV12 P3",
       "제로 인코딩 직접 전송 · Raw NV12 P3"},
      {"Direct Cable (USB-C)", "ケーブル直結（USB-C）", "케이블 직접 연결(USB-C)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KZUIText::translate(row.english, L::japanese), row.japanese) << row.english;
    EXPECT_EQ(KZUIText::translate(row.english, L::korean), row.korean) << row.english;
  }
}

TEST(KZUIText, KeysMatchCharacterForCharacter) {
  const std::vector<std::string> present = {
      "Changing reconnects; the picture pauses for a moment",
      "Changing reconnects; the picture pauses for a moment.",
      "Use the iMac’s keyboard and mouse here",
      "Arrange Displays…",
      "Open macOS System Settings → Displays",
      "On the iMac: System Settings › Privacy & Security, turn on Input Monitoring and Accessibility for "
      "Quorvastine Receiver",
      "① Click ⓘ",
      "Starting iMac FaceTime HD camera…\nIf prompted on your iMac, click Allow for Camera access.",
      "Import Add-on...",
  };
  for (const auto& key : present) {
    EXPECT_TRUE(KZUIText::japanese().contains(key)) << key;
    EXPECT_TRUE(KZUIText::korean().contains(key)) << key;
  }
  EXPECT_NE(KZUIText::translate(present[0], L::japanese), KZUIText::translate(present[1], L::japanese));

  const std::vector<std::string> absent = {
      "Use the iMac's keyboard and mouse here",  // straight apostrophe
      "Arrange Displays...",
      "Starting iMac FaceTime HD camera… If prompted on your iMac, click Allow for Camera access.",
      "%@ brightness",
      "Thunderbolt Bridge ",
      "",
  };
  for (const auto& key : absent) {
    EXPECT_EQ(KZUIText::translate(key, L::japanese), key);
    EXPECT_EQ(KZUIText::translate(key, L::korean), key);
  }
}

TEST(KZUIText, OnlyJapaneseAndKoreanTranslate) {
  const std::string english = "%@ Brightness";
  for (const L language : {L::italian, L::english, L::german, L::french, L::chinese}) {
    EXPECT_EQ(KZUIText::translate(english, language), english) << language.rawValue();
  }
  EXPECT_EQ(KZUIText::translate(english, L::japanese), "%@の輝度");
  EXPECT_EQ(KZUIText::translate(english, L::korean), "%@ 밝기");
}

TEST(KZUIText, PickUsesTheChineseLiteralOnlyUnderChinese) {
  EXPECT_EQ(KZUIText::pick(L::chinese, "Connection info", "连接信息"), "连接信息");
  EXPECT_EQ(KZUIText::pick(L::japanese, "Connection info", "连接信息"), "接続情報");
  EXPECT_EQ(KZUIText::pick(L::korean, "Connection info", "连接信息"), "연결 정보");
  for (const L language : {L::italian, L::english, L::german, L::french}) {
    EXPECT_EQ(KZUIText::pick(language, "Connection info", "连接信息"), "Connection info");
  }
}

TEST(KZUIText, FormatFillsPlaceholdersInOrderAfterTranslation) {
  const auto japanese = KZUIText::translate("Update Available: v%@ (build %@)", L::japanese);
  EXPECT_EQ(KZUIText::format(japanese, {"1.2.0", "20270101000000"}),
            "アップデートがあります：v1.2.0（ビルド 20270101000000）");
  EXPECT_EQ(KZUIText::format(KZUIText::translate("%@ Brightness", L::korean), {"iMac"}), "iMac 밝기");

  EXPECT_EQ(KZUIText::format("%@%@ · Active", {"A", "B"}), "AB · Active");
  EXPECT_EQ(KZUIText::format("no placeholder", {"x"}), "no placeholder");
  EXPECT_EQ(KZUIText::format("%@ and %@", {"only"}), "only and %@");
  EXPECT_EQ(KZUIText::format("%@ then %@", {"%@", "second"}), "%@ then second");
  EXPECT_EQ(KZUIText::format("100%@%", {"5"}), "1005%");
}

TEST(KZUIText, CurrentIsSafeUnderConcurrentReadsAndWrites) {
  constexpr int kRounds = 20000;
  std::atomic<bool> sawOther{false};
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 4; ++writer) {
    threads.emplace_back([writer] {
      const L languages[] = {L::japanese, L::korean, L::chinese, L::german};
      for (int i = 0; i < kRounds; ++i) KZUIText::setCurrent(languages[(i + writer) % 4]);
    });
  }
  for (int reader = 0; reader < 4; ++reader) {
    threads.emplace_back([&sawOther] {
      for (int i = 0; i < kRounds; ++i) {
        const L language = KZUIText::current();
        if (language != L::japanese && language != L::korean && language != L::chinese &&
            language != L::german && language != L::english) {
          sawOther = true;
        }
        KZUIText::translate("Connection", language);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(sawOther);

  KZUIText::setCurrent(L::korean);
  EXPECT_EQ(KZUIText::current(), L::korean);
  KZUIText::setCurrent(L::english);
}

TEST(KZUIText, FirstUseFromManyThreadsBuildsOneTable) {
  std::vector<const KZUIText::Table*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = i % 2 ? &KZUIText::japanese() : &KZUIText::korean(); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i % 2 ? &KZUIText::japanese() : &KZUIText::korean());
  }
}
