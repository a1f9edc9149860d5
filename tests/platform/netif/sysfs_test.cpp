#include "platform/netif/netif.h"
#include "tests/platform/netif/fake_sysfs.h"

#include <gtest/gtest.h>

using qv::netif::LinkKind;
using qv::netif::Sysfs;

namespace {

constexpr const char* kPci = "pci0000:00/";
constexpr const char* kThunderboltService = "pci0000:00/0000:00:0d.2/domain0/0-0/0-1/0-1.0";
constexpr const char* kUsbInterface = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";

class SysfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.device("thunderbolt0", kThunderboltService, "thunderbolt-net");
    fake.device("thunderbolt1", std::string(kThunderboltService) + "1", "thunderbolt-net");
    fake.bridge("br-tb", {"thunderbolt1", "eth1"});
    fake.device("eth1", std::string(kPci) + "0000:00:1f.7", "e1000e");
    fake.bridge("br0", {"eth2"});
    fake.device("eth2", std::string(kPci) + "0000:00:1f.8", "e1000e");
    fake.bridge("br-empty", {});
    fake.device("wlp2s0", std::string(kPci) + "0000:02:00.0", "iwlwifi");
    fake.mark("wlp2s0", "wireless");
    fake.device("wlan1", std::string(kPci) + "0000:03:00.0", "ath10k_pci");
    fake.mark("wlan1", "phy80211");
    fake.device("wlx00c0ca", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "rt2800usb");
    fake.mark("wlx00c0ca", "wireless");
    fake.device("usb0", kUsbInterface, "cdc_ncm");
    fake.device("enx0050b6", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0", "r8152");
    fake.device("eth0", std::string(kPci) + "0000:00:1f.6", "e1000e");
    fake.device("eth9", "platform/fe-usbphy/usbphy/eth9dev", "stmmac");
    fake.device("ib0", std::string(kPci) + "0000:04:00.0", "mlx5_core", 32);
    fake.virtualInterface("lo", 772);
    fake.virtualInterface("veth12ab");
  }
  FakeSysfs fake;
};

TEST_F(SysfsTest, ClassifiesEachKindOfLink) {
  const Sysfs sysfs(fake.root());
  const struct {
    const char* name;
    LinkKind kind;
  } cases[] = {
      {"thunderbolt0", LinkKind::Thunderbolt},  // thunderbolt-net driver
      {"br-tb", LinkKind::Thunderbolt},         // bridge with a thunderbolt-net member
      {"br0", LinkKind::Bridge},                // bridge of plain ethernet
      {"br-empty", LinkKind::Bridge},
      {"wlp2s0", LinkKind::Wireless},     // wireless/
      {"wlan1", LinkKind::Wireless},      // phy80211 only
      {"wlx00c0ca", LinkKind::Wireless},  // a USB Wi-Fi stick is wireless first
      {"usb0", LinkKind::Usb},
      {"enx0050b6", LinkKind::Usb},
      {"eth0", LinkKind::Ethernet},
      {"eth9", LinkKind::Ethernet},  // "usbphy" is not a USB bus
      {"ib0", LinkKind::Other},
      {"lo", LinkKind::Loopback},
      {"veth12ab", LinkKind::Virtual},
      {"missing0", LinkKind::Unknown},
      {"..", LinkKind::Unknown},
      {"../net/eth0", LinkKind::Unknown},
      {"", LinkKind::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sysfs.classify(c.name), c.kind) << c.name;
  }
}

TEST_F(SysfsTest, ReadsDriversAndBridgeMembers) {
  const Sysfs sysfs(fake.root());
  EXPECT_EQ(sysfs.driver("thunderbolt0"), "thunderbolt-net");
  EXPECT_EQ(sysfs.driver("usb0"), "cdc_ncm");
  EXPECT_EQ(sysfs.driver("lo"), "");
  EXPECT_EQ(sysfs.bridgeMembers("br-tb"), (std::vector<std::string>{"eth1", "thunderbolt1"}));
  EXPECT_TRUE(sysfs.bridgeMembers("eth0").empty());
  EXPECT_EQ(sysfs.thunderboltMemberCount("br-tb"), 1);
  EXPECT_EQ(sysfs.thunderboltMemberCount("br0"), 0);
  EXPECT_TRUE(sysfs.isThunderbolt("br-tb"));
  EXPECT_FALSE(sysfs.isThunderboltNet("br-tb"));
}

TEST(SysfsLive, LoopbackIsLoopbackOnThisMachine) {
  const Sysfs sysfs;
  if (!sysfs.has("lo")) {
    GTEST_SKIP() << "no /sys/class/net/lo in this environment";
  }
  EXPECT_EQ(sysfs.classify("lo"), LinkKind::Loopback);
}

}  // namespace
