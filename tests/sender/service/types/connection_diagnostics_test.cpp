#include "sender/service/types/connection_diagnostics.h"

#include <gtest/gtest.h>

namespace {

using Diagnostics = KXConnectionDiagnostics;
using namespace std::chrono_literals;

const std::vector<Diagnostics::LocalInterface> kInterfaces = {
    {"en0", "192.168.1.20", "255.255.255.0"},
    {"bridge0", "169.254.10.2", "255.255.0.0"},
    {"br0", "169.254.7.7", std::nullopt},
    {"thunderbolt0", "169.254.8.8", "255.255.0.0"},
};

TEST(ConnectionDiagnostics, InterfaceNameIsTheFirstHolderOfTheAddress) {
  EXPECT_EQ(Diagnostics::interfaceName("169.254.10.2", kInterfaces), "bridge0");
  EXPECT_EQ(Diagnostics::interfaceName("10.0.0.1", kInterfaces), std::nullopt);
  EXPECT_EQ(Diagnostics::interfaceName("", {{"x", "", std::nullopt}}), std::nullopt);
}

TEST(ConnectionDiagnostics, LinkLocalReceiverGetsTheScopeOfTheInterfaceHoldingTheLocalAddress) {
  struct Row {
    std::string receiver;
    std::string local;
    std::string expected;
  };
  const Row rows[] = {
      {"169.254.3.4", "169.254.10.2", "169.254.3.4%bridge0"},
      {"169.254.3.4%bridge1", "169.254.10.2", "169.254.3.4%bridge1"},  // already scoped
      {"169.254.3.4", "169.254.7.7", "169.254.3.4%br0"},
      {"169.254.3.4", "169.254.8.8", "169.254.3.4%thunderbolt0"},
      {"192.168.1.30", "169.254.10.2", "192.168.1.30"},                // not link-local
      {"169.254.3.4", "10.9.9.9", "169.254.3.4"},                      // local address held by no interface
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Diagnostics::scopedReceiverHost(row.receiver, row.local, kInterfaces), row.expected) << row.receiver;
  }
}

TEST(ConnectionDiagnostics, RecentDropsKeepTheWindowInOrder) {
  const auto now = std::chrono::system_clock::now();
  const std::vector<Diagnostics::WallClock> drops = {now - 180500ms, now - 180s, now - 5s, now + 1s, now};
  EXPECT_EQ(Diagnostics::recentDrops(drops, now, 180s),
            (std::vector<Diagnostics::WallClock>{now - 180s, now - 5s, now}));
}

TEST(ConnectionDiagnostics, DropKindFollowsTheLocalAddress) {
  EXPECT_EQ(Diagnostics::linkDropKind("192.168.1.20", kInterfaces), KXLinkDropKind::peerUnreachable);
  EXPECT_EQ(Diagnostics::linkDropKind("192.168.1.21", kInterfaces), KXLinkDropKind::interfaceGone);
}

TEST(ConnectionDiagnostics, CurrentInterfacesLeaveOutLoopback) {
  for (const auto& entry : Diagnostics::currentIPv4Interfaces()) {
    EXPECT_FALSE(entry.ip.starts_with("127.")) << entry.name;
  }
}

}  // namespace
