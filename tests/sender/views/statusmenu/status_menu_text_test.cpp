#include "sender/views/statusmenu/status_menu_text.h"

#include <gtest/gtest.h>

#include "sender/texts/kz_ui_text.h"
#include "sender/views/statusmenu/picture_choice.h"

namespace {

using Preset = KXDisplayCapturePreset;
using Facts = KZStatusMenuText::SessionFacts;

class CurrentLanguage {
 public:
  explicit CurrentLanguage(KXDisplaySenderLanguage language) { KZUIText::setCurrent(language); }
  ~CurrentLanguage() { KZUIText::setCurrent(KXDisplaySenderLanguage::english); }
};

TEST(PictureChoice, ListAndLabels) {
  ASSERT_EQ(KZPictureChoice::all().size(), 6u);
  EXPECT_EQ(KZPictureChoice::all()[0].id(), "retina4k60");
  EXPECT_EQ(KZPictureChoice::all()[5].preset, Preset::smooth1440p60);
  struct Case {
    Preset preset;
    bool chinese;
    std::string shortLabel, plainLabel;
  };
  const Case cases[] = {
      {Preset::retina4k60, false, "Retina 4K · 60 Hz (Recommended)", "Retina 4K · 60 Hz"},
      {Preset::retina4k60, true, "Retina 4K · 60 Hz（推荐）", "Retina 4K · 60 Hz"},
      {Preset::retina4_5k60, false, "Retina 4.5K · 60 Hz (24\" iMac)", "Retina 4.5K · 60 Hz"},
      {Preset::native5k, true, "原生 5K · 48 Hz", "原生 5K · 48 Hz"},
      {Preset::crisp2160p60, true, "UHD 4K · 60 Hz", "UHD 4K · 60 Hz"},
      {Preset::smooth1440p60, false, "1440p · 60 Hz (Wi-Fi Friendly)", "1440p · 60 Hz"},
      {Preset::smooth1440p60, true, "1440p · 60 Hz（Wi-Fi 流畅）", "1440p · 60 Hz"},
      {Preset::standard1440p, true, "Standard · 2560 × 1440", "Standard · 2560 × 1440"},
      {Preset::standard1080p, false, "Full HD · 1920 × 1080", "Full HD · 1920 × 1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortLabel);
    EXPECT_EQ(KZPictureChoice::shortLabel(c.preset, c.chinese), c.shortLabel);
    EXPECT_EQ(KZPictureChoice::plainLabel(c.preset, c.chinese), c.plainLabel);
  }
}

TEST(PictureChoice, EqualityTakesEveryLabel) {
  KZPictureChoice a = KZPictureChoice::all()[0];
  KZPictureChoice b = a;
  EXPECT_EQ(a, b);
  b.shortEnglish = "(Recommended)";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id(), b.id());
}

TEST(StatusMenuText, Headers) {
  struct Case {
    bool streaming, ownDesktop;
    std::optional<std::string> prompt;
    std::string english, chinese;
  };
  const Case cases[] = {
      {false, true, "cameraPrompt", "Connecting to Studio…", "正在连接 Studio…"},
      {true, true, "cameraPrompt", "Click Allow on Studio to let Quorvastine use its camera",
       "请在 Studio 上点「允许」，让 Quorvastine 使用它的摄像头"},
      {true, true, "microphonePrompt", "Click Allow on Studio to let Quorvastine use its microphone",
       "请在 Studio 上点「允许」，让 Quorvastine 使用它的麦克风"},
      {true, true, "cameraPrompt2", "Studio is showing its own desktop", "Studio 正在用自己的桌面"},
      {true, false, "cameraPrompt", "Studio is your display", "Studio 正在用作显示器"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(KZStatusMenuText::headerTitle("Studio", c.streaming, c.ownDesktop, c.prompt, false), c.english);
    EXPECT_EQ(KZStatusMenuText::headerTitle("Studio", c.streaming, c.ownDesktop, c.prompt, true), c.chinese);
  }
  EXPECT_EQ(KZStatusMenuText::headerTitle("", true, false, std::nullopt, false), " is your display");

  CurrentLanguage japanese(KXDisplaySenderLanguage::japanese);
  EXPECT_EQ(KZStatusMenuText::headerTitle("Studio", true, false, std::nullopt, false),
            KZUIText::format(KZUIText::japanese().at("%@ is your display"), {"Studio"}));
}

TEST(StatusMenuText, DetailLines) {
  const Facts streamingExtended{Preset::retina4k60, KXDisplayCaptureSource::extendedDesktop, true, 58,
                                KXTransportKind::networkLink};
  EXPECT_EQ(KZStatusMenuText::detailLine(streamingExtended, false), "Retina 4K · 60 Hz · 58 fps · via network");
  EXPECT_EQ(KZStatusMenuText::detailLine(streamingExtended, true), "Retina 4K · 60 Hz · 每秒 58 帧 · 经局域网");

  Facts streamingMirror = streamingExtended;
  streamingMirror.captureSource = KXDisplayCaptureSource::desktopMirror;
  streamingMirror.transportKind = KXTransportKind::thunderboltBridge;
  EXPECT_EQ(KZStatusMenuText::detailLine(streamingMirror, false),
            "Retina 4K · 60 Hz · Mirrored · 58 fps · via Thunderbolt");
  EXPECT_EQ(KZStatusMenuText::detailLine(streamingMirror, true), "Retina 4K · 60 Hz · 镜像 · 每秒 58 帧 · 经雷雳线");

  Facts waiting = streamingExtended;
  waiting.isStreaming = false;
  EXPECT_EQ(KZStatusMenuText::detailLine(waiting, false), "Retina 4K · 60 Hz · via network");

  CurrentLanguage japanese(KXDisplaySenderLanguage::japanese);
  EXPECT_EQ(KZStatusMenuText::detailLine(streamingMirror, false),
            "Retina 4K · 60 Hz · " + KZUIText::japanese().at("Mirrored") + " · " +
                KZUIText::format(KZUIText::japanese().at("%@ fps"), {"58"}) + " · " +
                KZUIText::japanese().at("via Thunderbolt"));
}

TEST(StatusMenuText, OwnDesktopActions) {
  EXPECT_EQ(KZStatusMenuText::ownDesktopAction("Studio", true, false), "Show This Mac on Studio");
  EXPECT_EQ(KZStatusMenuText::ownDesktopAction("Studio", false, false), "Switch Studio to Its Own Desktop");
  EXPECT_EQ(KZStatusMenuText::ownDesktopAction("Studio", true, true), "让 Studio 显示这台 Mac");
  EXPECT_EQ(KZStatusMenuText::ownDesktopAction("Studio", false, true), "切到 Studio 自己的桌面");
  CurrentLanguage korean(KXDisplaySenderLanguage::korean);
  EXPECT_EQ(KZStatusMenuText::ownDesktopAction("Studio", false, false),
            KZUIText::format(KZUIText::korean().at("Switch %@ to Its Own Desktop"), {"Studio"}));
}

TEST(StatusMenuText, VPNHintNamesTheInterfacesInEachLanguage) {
  KZUIText::setCurrent(KXDisplaySenderLanguage::english);
  EXPECT_EQ(KZStatusMenuText::vpnHint({"utun3", "wg0"}, false),
            "This Mac has a VPN on (utun3, wg0), which may be blocking the connection to the iMac. Turn the VPN "
            "off, or allow local network access in its settings, then connect again.");
  EXPECT_EQ(KZStatusMenuText::vpnHint({"tun0"}, true),
            "这台 Mac 开着 VPN（tun0），它可能挡住了到 iMac 的连接。关掉 VPN，或在 VPN "
            "的设置里允许访问本地网络，再连接一次。");
  KZUIText::setCurrent(KXDisplaySenderLanguage::japanese);
  const std::string japanese = KZStatusMenuText::vpnHint({"tun0"}, false);
  EXPECT_NE(japanese.find("tun0"), std::string::npos);
  EXPECT_EQ(japanese.find("This Mac"), std::string::npos);
  KZUIText::setCurrent(KXDisplaySenderLanguage::english);
}

}  // namespace
