// The status-bar menu's language and rows, and the power assertions over a recording backend.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "receiver/menu/menu_text.h"
#include "receiver/menu/power.h"
#include "receiver/menu/privacy_menu.h"
#include "receiver/menu/privacy_prefs.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(MenuLanguage, FirstPreferredLanguagePicksChineseJapaneseKoreanElseEnglish) {
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang, *want;
  };
  const Case cases[] = {
      {"zh_TW:en_US", nullptr, nullptr, "de_DE.UTF-8", "zh"},
      {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "en"},
      {"", "ja_JP.UTF-8", "ko_KR", "zh_CN", "ja"},
      {nullptr, "", "ko_KR.UTF-8", "zh_CN", "ko"},
      {"en_GB:zh_CN", nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, "C", nullptr, nullptr, "en"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kx_menu_language_from(c.language, c.lc_all, c.lc_messages, c.lang), c.want) << c.want;
}

TEST(MenuModel, RowsInOrderWithChecksAndTexts) {
  const std::vector<kx_menu_item> en = kx_menu_model("en", true, false);
  std::vector<kx_menu_item::kind_t> kinds;
  for (const auto& item : en) kinds.push_back(item.kind);
  EXPECT_EQ(kinds, (std::vector<kx_menu_item::kind_t>{kx_menu_item::title, kx_menu_item::separator,
                                                      kx_menu_item::allow_camera_mic, kx_menu_item::keep_awake,
                                                      kx_menu_item::separator, kx_menu_item::quit}));
  EXPECT_FALSE(en[0].enabled);
  EXPECT_EQ(en[2].text, "Allow Mac to Use iMac Camera & Microphone");
  EXPECT_TRUE(en[2].checked);
  EXPECT_FALSE(en[3].checked);
  EXPECT_EQ(en[5].text, "Quit Quorvastine Receiver");
  EXPECT_EQ(en[5].shortcut, "q");
  EXPECT_EQ(kx_menu_model("ja", true, true)[3].text, "起動中はスリープしない（自動ロックを防止）");
  EXPECT_EQ(kx_menu_model("ko", true, true)[5].text, "Quorvastine Receiver 종료");
}

struct PowerRecorder {
  int display_holds = 0, system_holds = 0, activities = 0;
  bool fail = false;
};

class Power : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    kx_power_backend backend;
    backend.hold_display = [](void* a) -> std::uint32_t {
      auto* r = static_cast<PowerRecorder*>(a);
      return r->fail ? 0 : static_cast<std::uint32_t>(++r->display_holds);
    };
    backend.release_display = [](void* a, std::uint32_t) { --static_cast<PowerRecorder*>(a)->display_holds; };
    backend.hold_system = [](void* a) -> std::uint32_t {
      auto* r = static_cast<PowerRecorder*>(a);
      return r->fail ? 0 : static_cast<std::uint32_t>(++r->system_holds);
    };
    backend.release_system = [](void* a, std::uint32_t) { --static_cast<PowerRecorder*>(a)->system_holds; };
    backend.declare_activity = [](void* a) { ++static_cast<PowerRecorder*>(a)->activities; };
    backend.arg = &rec;
    kx_receiver_set_power_backend(&power, backend);
    menu = kx_receiver_create_privacy_menu(&power, {});
  }
  void TearDown() override {
    kx_receiver_destroy_privacy_menu(menu);
    kx_receiver_release_power_assertions(&power);
  }

  bool held() const { return rec.display_holds == 1 && rec.system_holds == 1; }
  bool released() const { return rec.display_holds == 0 && rec.system_holds == 0; }

  qvtest::TempFolder folder;
  PowerRecorder rec;
  kx_power_context power;
  kx_privacy_menu* menu = nullptr;
};

TEST_F(Power, KeepAwakeHoldsWithoutSessionUntilUnchecked) {
  EXPECT_EQ(kx_receiver_allow_camera_mic(), 1) << "fresh system: both choices on";
  EXPECT_EQ(kx_receiver_keep_awake_while_idle(), 1);
  kx_receiver_set_session_awake(&power, false);
  EXPECT_TRUE(held());
  kx_receiver_sync_power_assertions(&power);
  EXPECT_TRUE(held()) << "no second hold";

  kx_receiver_toggle_keep_awake(menu);
  EXPECT_EQ(kx_receiver_keep_awake_while_idle(), 0);
  EXPECT_TRUE(released()) << "released at once";

  kx_receiver_set_session_awake(&power, true);
  EXPECT_TRUE(held());
  EXPECT_EQ(rec.activities, 1);
  kx_receiver_set_session_awake(&power, false);
  EXPECT_TRUE(released());
}

TEST_F(Power, FailedHoldIsRetriedAtTheNextSyncAndQuitReleases) {
  rec.fail = true;
  kx_receiver_set_session_awake(&power, true);
  EXPECT_FALSE(kx_receiver_display_assertion_held(&power));
  rec.fail = false;
  kx_receiver_sync_power_assertions(&power);
  EXPECT_TRUE(held());
  kx_receiver_quit_from_menu(menu);
  EXPECT_TRUE(released());
}

}  // namespace
