#include "sender/shell/environment_hints.h"

#include <gtest/gtest.h>

#include "sender/texts/kz_ui_text.h"

namespace {

TEST(EnvironmentHints, RouteToLoopbackIsTheLoopbackInterface) {
  EXPECT_EQ(KZEnvironmentHints::routeInterface("127.0.0.1"), "lo");
}

TEST(EnvironmentHints, RouteOfTextThatIsNoAddressIsNone) {
  EXPECT_EQ(KZEnvironmentHints::routeInterface("not-an-address"), std::nullopt);
  EXPECT_EQ(KZEnvironmentHints::routeInterface("169.254.1"), std::nullopt);
}

TEST(EnvironmentHints, VPNInterfacesAreSortedAndNamedLikeVPNs) {
  const auto names = KZEnvironmentHints::activeVPNInterfaces();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const auto& name : names) {
    EXPECT_TRUE(name.starts_with("utun") || name.starts_with("ipsec") || name.starts_with("ppp") ||
                name.starts_with("tun") || name.starts_with("tap") || name.starts_with("wg"))
        << name;
  }
}

TEST(EnvironmentHints, VPNHintNamesTheInterfacesInEachLanguage) {
  KZUIText::setCurrent(KXDisplaySenderLanguage::english);
  EXPECT_EQ(KZEnvironmentHints::vpnHint({"utun3", "wg0"}, false),
            "This Mac has a VPN on (utun3, wg0), which may be blocking the connection to the iMac. Turn the VPN "
            "off, or allow local network access in its settings, then connect again.");
  EXPECT_EQ(KZEnvironmentHints::vpnHint({"tun0"}, true),
            "这台 Mac 开着 VPN（tun0），它可能挡住了到 iMac 的连接。关掉 VPN，或在 VPN "
            "的设置里允许访问本地网络，再连接一次。");
  KZUIText::setCurrent(KXDisplaySenderLanguage::japanese);
  const std::string japanese = KZEnvironmentHints::vpnHint({"tun0"}, false);
  EXPECT_NE(japanese.find("tun0"), std::string::npos);
  EXPECT_EQ(japanese.find("This Mac"), std::string::npos);
  KZUIText::setCurrent(KXDisplaySenderLanguage::english);
}

}  // namespace
