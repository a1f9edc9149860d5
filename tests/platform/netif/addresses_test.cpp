#include "platform/netif/netif.h"

#include <gtest/gtest.h>

namespace {

TEST(Ipv4Addresses, ListsTheLoopbackAddress) {
  const auto addresses = qv::netif::ipv4Addresses();
  ASSERT_TRUE(addresses.has_value());
  bool loopback = false;
  for (const auto& a : *addresses) {
    EXPECT_FALSE(a.interface.empty());
    loopback = loopback || (a.address == "127.0.0.1" && a.up);
  }
  EXPECT_TRUE(loopback);
}

}  // namespace
