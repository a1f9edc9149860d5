// The toggle row's layout and taps and the menu labels per language.
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "sender/views/statusmenu/menu_toggle_row.h"
#include "sender/views/statusmenu/status_menu_labels.h"

namespace {

TEST(MenuToggleRow, ColumnsShareTheInnerWidthAndTapsSwitchAndReport) {
  std::vector<bool> calls;
  KXMenuToggleSpec nightShift{"sun.lefthalf.filled", "Night Shift", "Aus", false, [&](bool on) { calls.push_back(on); }};
  KXMenuToggleRowView single({nightShift}, 300, 14);
  EXPECT_EQ(single.size(), QSize(300, 83));
  EXPECT_EQ(single.buttons()[0]->geometry(), QRect(131, 6, 38, 38));

  KXMenuToggleRowView pair({nightShift, {"sun.max.fill", "True Tone", "Ein", true, [&](bool on) { calls.push_back(!on); }}},
                           300, 14);
  pair.onWord = "Ein";
  pair.offWord = "Aus";
  EXPECT_EQ(pair.buttons()[0]->geometry(), QRect(63, 6, 38, 38));
  EXPECT_EQ(pair.buttons()[1]->geometry(), QRect(199, 6, 38, 38));
  EXPECT_EQ(pair.stateField(1)->geometry(), QRect(150, 62, 136, 13));

  pair.buttons()[0]->click();
  EXPECT_TRUE(pair.isOn(0));
  EXPECT_EQ(pair.stateField(0)->text(), "Ein");
  pair.buttons()[0]->click();
  EXPECT_FALSE(pair.isOn(0));
  EXPECT_EQ(pair.stateField(0)->text(), "Aus");
  pair.buttons()[1]->click();
  EXPECT_EQ(pair.stateField(1)->text(), "Aus");
  pair.tapped(2);
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
}

TEST(StatusMenuLabels, EachLanguageHasItsOwnWords) {
  using L = KXDisplaySenderLanguage;
  struct Case {
    L language;
    std::vector<std::string> words;  // brightness, Night Shift, True Tone, on, off, connection info
  };
  const std::vector<Case> cases = {
      {L::italian, {"Luminosità", "Night Shift", "True Tone", "Attivo", "Non attivo", "Informazioni sulla connessione"}},
      {L::english, {"Brightness", "Night Shift", "True Tone", "On", "Off", "Connection info"}},
      {L::german, {"Helligkeit", "Night Shift", "True Tone", "Ein", "Aus", "Verbindungsinfo"}},
      {L::french, {"Luminosité", "Night Shift", "True Tone", "Activé", "Désactivé", "Infos de connexion"}},
      {L::chinese, {"亮度", "夜览", "原彩显示", "开", "关", "连接信息"}},
      {L::japanese, {"輝度", "Night Shift", "True Tone", "オン", "オフ", "接続情報"}},
      {L::korean, {"밝기", "Night Shift", "True Tone", "켬", "끔", "연결 정보"}},
  };
  for (const Case& c : cases) {
    namespace labels = KXStatusMenuLabels;
    EXPECT_EQ((std::vector<std::string>{labels::brightness(c.language), labels::nightShift(c.language),
                                        labels::trueTone(c.language), labels::onWord(c.language),
                                        labels::offWord(c.language), labels::connectionInfo(c.language)}),
              c.words)
        << c.language.rawValue();
  }
}

}  // namespace
