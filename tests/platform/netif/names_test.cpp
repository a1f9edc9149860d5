#include "platform/netif/names.h"

#include <gtest/gtest.h>

namespace {

TEST(InterfaceNames, PrefixRules) {
  using namespace qv::netif;
  const struct {
    const char* name;
    bool bridge, thunderbolt, wired, wireless;
  } cases[] = {
      {"bridge0", true, false, false, false},   {"br0", true, false, false, false},
      {"br-3f2a", true, false, false, false},   {"thunderbolt0", false, true, false, false},
      {"en5", false, false, true, false},       {"enp3s0", false, false, true, false},
      {"enx0050b6", false, false, true, false}, {"eth0", false, false, true, false},
      {"usb0", false, false, true, false},      {"wlp2s0", false, false, false, true},
      {"wlan0", false, false, false, true},     {"lo", false, false, false, false},
      {"utun3", false, false, false, false},    {"awdl0", false, false, false, false},
      {"docker0", false, false, false, false},  {"", false, false, false, false},
      {"b", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isBridgeName(c.name), c.bridge) << c.name;
    EXPECT_EQ(isThunderboltName(c.name), c.thunderbolt) << c.name;
    EXPECT_EQ(isWiredName(c.name), c.wired) << c.name;
    EXPECT_EQ(isWirelessName(c.name), c.wireless) << c.name;
    EXPECT_EQ(isNetworkPortName(c.name), c.wired || c.wireless) << c.name;
  }
}

}  // namespace
