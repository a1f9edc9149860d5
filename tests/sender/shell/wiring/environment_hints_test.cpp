#include "sender/shell/wiring/environment_hints.h"

#include <gtest/gtest.h>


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

}  // namespace
