#include <gtest/gtest.h>

#include "sender/service/types/connection_diagnostics.h"
#include "tests/platform/netif/fake_sysfs.h"

namespace {

using Diagnostics = KXConnectionDiagnostics;
using PK = KXConnectionPathKind;
using namespace std::chrono_literals;

TEST(LinkPaths, AddressTexts) {
  EXPECT_EQ(Diagnostics::ipv4Octets("010.1.1.1"), (std::array<int, 4>{10, 1, 1, 1}));
  for (auto text : {"169.254.1", "1.2.3.4.5", "256.1.1.1", "", "1..2.3", "a.b.c.d", "1.2.3.-4"})
    EXPECT_EQ(Diagnostics::ipv4Octets(text), std::nullopt) << text;
  EXPECT_TRUE(Diagnostics::isPrivateIPv4("172.20.1.1"));
  EXPECT_FALSE(Diagnostics::isPrivateIPv4("172.32.1.1"));
  EXPECT_TRUE(Diagnostics::isOnSameIPv4Subnet("10.1.2.3", "0.0.0.0", "10.1.2.200")) << "0.0.0.0 means /24";
  EXPECT_FALSE(Diagnostics::isOnSameIPv4Subnet("10.1.2.3", std::nullopt, "10.1.3.3"));
  EXPECT_TRUE(Diagnostics::isOnSameIPv4Subnet("10.1.2.3", "255.255.0.0", "10.1.3.3"));
  EXPECT_EQ(Diagnostics::uniqueIPv4Addresses({"", "10.0.0.1", "host", "10.0.0.1", "169.254.1.1"}),
            (std::vector<std::string>{"10.0.0.1", "169.254.1.1"}));
  EXPECT_TRUE(Diagnostics::isDirectLinkInterface("en5", "169.254.20.1"));
  EXPECT_TRUE(Diagnostics::isDirectLinkInterface("usb0", "169.254.20.1"));
  EXPECT_FALSE(Diagnostics::isDirectLinkInterface("bridge0", "169.254.20.1"));
  EXPECT_FALSE(Diagnostics::isDirectLinkInterface("en5", "169.254.20"));
}

class LinkPathsSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.device("thunderbolt0", "pci0000:00/0000:00:0d.2/domain0/0-0/0-1/0-1.0", "thunderbolt-net");
    fake.bridge("br0", {"thunderbolt0"});
    fake.device("en0", "pci0000:00/0000:02:00.0", "iwlwifi");
    fake.mark("en0", "wireless");
    fake.device("eth1", "pci0000:00/0000:00:1f.6", "e1000e");
    fake.device("enx1", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "cdc_ncm");
  }
  FakeSysfs fake;
  qv::dispatch::TimePoint t0{std::chrono::hours(1000)};
};

TEST_F(LinkPathsSysfs, BridgesAndThunderboltNamesWithTheirCache) {
  const qv::netif::Sysfs sysfs(fake.root());
  EXPECT_EQ(Diagnostics::systemBridgeConfigurations(sysfs),
            (std::vector<Diagnostics::BridgeConfiguration>{{"br0", {"thunderbolt0"}}}));
  const std::set<std::string> expected{"br0", "thunderbolt0"};
  EXPECT_EQ(Diagnostics::thunderboltBridgeInterfaceNames(t0, sysfs), expected);
  fake.device("thunderbolt1", "pci0000:00/0000:00:0d.2/domain0/0-0/0-3/0-3.0", "thunderbolt-net");
  EXPECT_EQ(Diagnostics::thunderboltBridgeInterfaceNames(t0 + 4900ms, sysfs), expected) << "cached";
  EXPECT_EQ(Diagnostics::thunderboltBridgeInterfaceNames(t0 - 1ms, sysfs).size(), 3u) << "clock went back";
  EXPECT_EQ(Diagnostics::thunderboltBridgeInterfaceNames(t0 + 10s, sysfs).size(), 3u);
}

TEST_F(LinkPathsSysfs, HardwareAndInterfacePathKinds) {
  const auto kinds = Diagnostics::hardwarePathKinds(t0 + 1h, qv::netif::Sysfs(fake.root()));
  EXPECT_EQ(kinds, (Diagnostics::PathKinds{{"br0", PK::thunderbolt}, {"en0", PK::wifi}, {"enx1", PK::ethernet},
                                            {"eth1", PK::ethernet}, {"thunderbolt0", PK::thunderbolt}}));
  struct Row {
    Diagnostics::LocalInterface interface;
    std::optional<PK> kind;
  };
  const Row rows[] = {
      {{"en0", "192.168.1.5", {}}, PK::wifi},          {{"en7", "192.168.2.5", {}}, PK::ethernet},
      {{"en7", "169.254.9.9", {}}, PK::usb},           {{"bridge0", "169.254.1.1", {}}, PK::thunderbolt},
      {{"br0", "10.0.0.1", {}}, PK::thunderbolt},      {{"thunderbolt0", "169.254.2.2", {}}, PK::thunderbolt},
      {{"utun3", "10.0.0.2", {}}, std::nullopt},       {{"en0", "100.64.0.1", {}}, std::nullopt},
      {{"br0", "127.0.0.1", {}}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(Diagnostics::pathKind(row.interface, kinds), row.kind) << row.interface.name;
}

TEST(LinkPaths, StaticBridgePeers) {
  KXDiscoveredReceiver receiver;
  receiver.thunderboltIP = "192.168.50.20";
  receiver.ethernetIP = "192.168.50.30";
  receiver.resolvedIPv4Addresses = {"192.168.50.30", "192.168.50.3", "192.168.50.200", "169.254.3.3", "10.0.0.1"};
  const std::optional<std::string> mask = "255.255.255.0";
  EXPECT_EQ(Diagnostics::staticBridgePeerAddresses(receiver, "192.168.50.1", mask, {}),
            (std::vector<std::string>{"192.168.50.20", "192.168.50.3", "192.168.50.200"}));
  EXPECT_TRUE(Diagnostics::staticBridgePeerAddresses(receiver, "169.254.1.1", mask, {}).empty());
  EXPECT_TRUE(
      Diagnostics::staticBridgePeerAddresses(receiver, "192.168.50.1", mask, {{"en0", "192.168.50.9", mask}}).empty());
}

TEST(LinkPaths, Candidates) {
  KXDiscoveredReceiver receiver;
  receiver.ethernetIP = "192.168.1.20";
  receiver.preferredIP = "192.168.1.20";
  receiver.resolvedIPv4Addresses = {"192.168.1.20", "10.0.0.7", "169.254.3.4"};
  const Diagnostics::PathKinds kinds{{"en0", PK::ethernet}};
  const auto candidates = [&](std::vector<Diagnostics::LocalInterface> interfaces) {
    std::vector<std::string> out;
    for (const auto& c : Diagnostics::connectionCandidates(receiver, interfaces, kinds))
      out.push_back(std::string(rawValue(c.kind)) + " " + c.localInterfaceName + " " + c.localIP + ">" + c.receiverIP);
    return out;
  };
  EXPECT_EQ(candidates({{"en0", "192.168.1.5", {}}}), (std::vector<std::string>{"ethernet en0 192.168.1.5>192.168.1.20"}));
  EXPECT_EQ(candidates({{"en0", "10.0.0.5", {}}}),
            (std::vector<std::string>{"ethernet en0 10.0.0.5>10.0.0.7", "ethernet en0 10.0.0.5>192.168.1.20"}));
  EXPECT_EQ(candidates({{"en5", "169.254.1.1", {}}, {"en0", "192.168.1.5", {}}, {"en0", "192.168.1.5", {}},
                        {"bridge0", "169.254.2.2", {}}, {"utun0", "10.0.0.9", {}}}),
            (std::vector<std::string>{"thunderbolt bridge0 169.254.2.2>169.254.3.4", "usb en5 169.254.1.1>169.254.3.4",
                                      "ethernet en0 192.168.1.5>192.168.1.20"}));
}

TEST(LinkPaths, PreferenceWords) {
  using P = KXConnectionPathPreference;
  const std::pair<std::optional<std::string>, std::optional<P>> rows[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},        {"  USB-C\n", P::usb},
      {"Cable only", P::wired},     {"wi_fi", P::wifi},        {"Ethernet ", P::ethernet},
      {"fibre", std::nullopt},      {"Thunderbolt Bridge", P::thunderbolt}, {" Always available ", P::automatic},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(parseConnectionPathPreference(text), expected) << text.value_or("none");
}

TEST(LinkPaths, BestMeasurement) {
  using P = KXConnectionPathPreference;
  const auto m = [](PK kind, double gbps, double ms) { return KXConnectionMeasurement{{kind, "x", "1", "2"}, gbps, ms}; };
  const auto tb = m(PK::thunderbolt, 9.0, 1.2), wifi = m(PK::wifi, 0.4, 3), eth = m(PK::ethernet, 0.9, 2);
  EXPECT_EQ(Diagnostics::selectBestMeasurement({wifi, m(PK::usb, 8.5, 1.1), tb}, P::automatic), tb);
  EXPECT_EQ(Diagnostics::selectBestMeasurement({tb, m(PK::usb, 8.5, 0.8), wifi}, P::automatic), m(PK::usb, 8.5, 0.8));
  EXPECT_EQ(Diagnostics::selectBestMeasurement({wifi}, P::wired), std::nullopt);
  EXPECT_EQ(Diagnostics::selectBestMeasurement({tb, eth}, P::ethernet), eth);
  EXPECT_EQ(Diagnostics::selectBestMeasurement({}, P::automatic), std::nullopt);
}

TEST(LinkPaths, RecentDropsKeepTheWholeWindow) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(100));
  const auto kept = Diagnostics::recentDrops({now - 180s, now - 180500ms, now + 1s, now}, now, 180s);
  EXPECT_EQ(kept, (std::vector<Diagnostics::WallClock>{now - 180s, now}));
}

}  // namespace
