#include "receiver/link/link_addresses.h"
#include "tests/platform/netif/fake_sysfs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LinkPredicates, LinkLocal) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"169.254.1.2", true},   {"169.254.255.255", true}, {"169.254.256.1", false},  {"169.254.1.999", false},
      {"169.25.1.1", false},   {"170.254.1.1", false},    {"169.254.1", false},      {"169.254.1.2.3", false},
      {"169.254.1.2 ", false}, {"169.254.1.", false},     {"169.254.0001.2", false}, {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx_link_addresses_is_link_local_ipv4(c.text), c.expected) << (c.text ? c.text : "(null)");
  }
}

TEST(LinkPredicates, PrivateRanges) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"10.0.0.1", true},     {"172.16.0.0", true},      {"172.20.1.5", true},  {"172.31.255.255", true},
      {"172.32.0.1", false},  {"172.15.255.255", false}, {"192.168.1.1", true}, {"192.169.0.1", false},
      {"203.0.113.5", false}, {"11.0.0.1", false},       {"10.0.0", false},     {"169.254.1.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx_link_addresses_is_private_ipv4(c.text), c.expected) << c.text;
  }
}

TEST(LinkPredicates, BridgeAddressIsThunderbolt) {
  const struct {
    const char* name;
    const char* address;
    bool bridge_is_thunderbolt;
    bool expected;
  } cases[] = {
      {"bridge0", "169.254.3.4", false, true},   // link-local needs no configuration
      {"bridge0", "192.168.2.1", false, false},  // static address of an unknown bridge
      {"bridge0", "192.168.2.1", true, true},
      {"br0", "10.0.0.2", true, true},
      {"thunderbolt0", "169.254.1.1", false, true},
      {"bridge0", "127.0.0.1", true, false},
      {"bridge0", "0.1.2.3", true, false},
      {"bridge0", "256.1.1.1", true, false},
      {"bridge0", "10.0.0", true, false},
      {"en0", "169.254.1.1", true, false},
      {"eth0", "192.168.2.1", true, false},
      {nullptr, "169.254.1.1", true, false},
      {"bridge0", nullptr, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx_link_addresses_bridge_address_is_thunderbolt(c.name, c.address, c.bridge_is_thunderbolt), c.expected)
        << (c.name ? c.name : "(null)") << " " << (c.address ? c.address : "(null)") << " "
        << c.bridge_is_thunderbolt;
  }
}

TEST(LinkPredicates, BridgeConfigIsThunderbolt) {
  EXPECT_TRUE(kx_link_addresses_bridge_config_is_thunderbolt("", 1));
  EXPECT_TRUE(kx_link_addresses_bridge_config_is_thunderbolt("thunderbolt-bridge", 0));
  EXPECT_FALSE(kx_link_addresses_bridge_config_is_thunderbolt("", 0));
  EXPECT_FALSE(kx_link_addresses_bridge_config_is_thunderbolt("thunderbolt", 0));
  EXPECT_FALSE(kx_link_addresses_bridge_config_is_thunderbolt(nullptr, 0));
}

// Interfaces of a receiver with every kind of link; the tests give each one the addresses they need.
class LinkProbes : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.device("thunderbolt0", "pci0000:00/0000:00:0d.2/domain0/0-0/0-1/0-1.0", "thunderbolt-net");
    fake.device("thunderbolt1", "pci0000:00/0000:00:0d.2/domain0/0-0/0-3/0-3.0", "thunderbolt-net");
    fake.bridge("br-tb", {"thunderbolt1"});
    fake.device("eth1", "pci0000:00/0000:00:1f.7", "e1000e");
    fake.bridge("br-lan", {"eth1"});
    fake.bridge("docker0", {});
    fake.device("eth0", "pci0000:00/0000:00:1f.6", "e1000e");
    fake.device("wlp2s0", "pci0000:00/0000:02:00.0", "iwlwifi");
    fake.mark("wlp2s0", "wireless");
    fake.device("usb0", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "cdc_ncm");
    fake.virtualInterface("lo", 772);
    fake.virtualInterface("utun0");
    fake.virtualInterface("veth1");
  }

  kx_link_snapshot snapshot(std::vector<qv::netif::Ipv4Address> addresses) {
    return kx_link_snapshot{std::move(addresses), qv::netif::Sysfs(fake.root())};
  }

  template <typename Find>
  static std::string run(Find find, const kx_link_snapshot& net) {
    char out[64] = "stale";
    const int result = find(&net, out, sizeof out);
    EXPECT_EQ(result == 0, out[0] != '\0') << out;
    return out;
  }

  // One probe over a table: the interfaces' addresses and the address it finds ("" for none).
  struct Case {
    const char* what;
    std::vector<qv::netif::Ipv4Address> addresses;
    const char* expected;
  };
  template <typename Find, std::size_t N>
  void expect_found(Find find, const Case (&cases)[N]) {
    for (const Case& c : cases) EXPECT_EQ(run(find, snapshot(c.addresses)), c.expected) << c.what;
  }

  FakeSysfs fake;
};

TEST_F(LinkProbes, ThunderboltBridgeAddress) {
  const Case cases[] = {
      {"link-local bridge, no sysfs entry at all", {{"bridge0", "169.254.3.4", false}}, "169.254.3.4"},
      {"link-local wins over an earlier static Thunderbolt bridge",
       {{"br-tb", "192.168.50.1", true}, {"bridge0", "169.254.3.4", true}},
       "169.254.3.4"},
      {"static bridge with a thunderbolt-net member", {{"br-tb", "192.168.50.1", true}}, "192.168.50.1"},
      {"static bridge of plain ethernet", {{"br-lan", "192.168.60.1", true}}, ""},
      {"static bridge without sysfs entry", {{"bridge0", "192.168.60.1", true}}, ""},
      {"static Thunderbolt bridge that is down", {{"br-tb", "192.168.50.1", false}}, ""},
      {"loopback address on a Thunderbolt bridge", {{"br-tb", "127.0.0.2", true}}, ""},
      {"zero first octet on a Thunderbolt bridge", {{"br-tb", "0.0.0.1", true}}, ""},
      {"static thunderbolt-net interface", {{"thunderbolt0", "10.0.0.5", true}}, "10.0.0.5"},
      {"link-local thunderbolt-net interface", {{"thunderbolt0", "169.254.9.9", true}}, "169.254.9.9"},
      {"docker bridge", {{"docker0", "172.17.0.1", true}}, ""},
      {"link-local on ethernet is not a bridge", {{"eth0", "169.254.7.3", true}}, ""},
  };
  expect_found(kx_link_addresses_find_tb_ip, cases);
}

TEST_F(LinkProbes, DirectLinkLocalAddress) {
  const Case cases[] = {
      {"utun and loopback are ignored",
       {{"utun0", "169.254.1.1", true}, {"lo", "169.254.1.2", true}, {"eth0", "169.254.7.3", true}},
       "169.254.7.3"},
      {"utun alone", {{"utun0", "169.254.1.1", true}}, ""},
      {"first matching interface",
       {{"usb0", "169.254.10.2", true}, {"eth0", "169.254.7.3", true}},
       "169.254.10.2"},
      {"private address is not link-local", {{"eth0", "192.168.1.20", true}}, ""},
      {"bridge is not a direct link", {{"bridge0", "169.254.3.4", true}}, ""},
      {"Linux predictable names", {{"enp3s0", "169.254.4.4", true}}, "169.254.4.4"},
  };
  expect_found(kx_link_addresses_find_link_local_ip, cases);
}

TEST_F(LinkProbes, EthernetAndWifiAddresses) {
  const struct {
    const char* what;
    std::vector<qv::netif::Ipv4Address> addresses;
    const char* ethernet;
    const char* wifi;
    const char* lan;
  } cases[] = {
      {"public ethernet address", {{"eth0", "203.0.113.5", true}}, "", "", ""},
      {"172.20 is private", {{"eth0", "172.20.1.5", true}}, "172.20.1.5", "", "172.20.1.5"},
      {"172.32 is not", {{"eth0", "172.32.0.1", true}}, "", "", ""},
      {"second address of the interface",
       {{"eth0", "203.0.113.5", true}, {"eth0", "10.1.2.3", true}},
       "10.1.2.3",
       "",
       "10.1.2.3"},
      {"wifi only", {{"wlp2s0", "192.168.1.20", true}}, "", "192.168.1.20", "192.168.1.20"},
      {"ethernet before wifi",
       {{"wlp2s0", "192.168.1.20", true}, {"eth0", "10.0.0.9", true}},
       "10.0.0.9",
       "192.168.1.20",
       "10.0.0.9"},
      {"USB adapter counts as ethernet", {{"usb0", "192.168.7.2", true}}, "192.168.7.2", "", "192.168.7.2"},
      {"bridges, veth and loopback are neither",
       {{"br-lan", "192.168.60.1", true},
        {"docker0", "172.17.0.1", true},
        {"veth1", "10.9.9.9", true},
        {"lo", "127.0.0.1", true}},
       "",
       "",
       ""},
      {"no sysfs entry: the name decides",
       {{"eth7", "10.7.7.7", true}, {"wlan9", "192.168.9.9", true}},
       "10.7.7.7",
       "192.168.9.9",
       "10.7.7.7"},
  };
  for (const auto& c : cases) {
    const auto net = snapshot(c.addresses);
    EXPECT_EQ(run(kx_link_addresses_find_ethernet_ip, net), c.ethernet) << c.what;
    EXPECT_EQ(run(kx_link_addresses_find_wifi_ip, net), c.wifi) << c.what;
    EXPECT_EQ(run(kx_link_addresses_find_lan_ip, net), c.lan) << c.what;
  }
}

TEST_F(LinkProbes, AddressThatDoesNotFitIsNotCut) {
  const auto net = snapshot({{"eth0", "192.168.100.200", true}});
  char out[8] = "stale";
  EXPECT_EQ(kx_link_addresses_find_ethernet_ip(&net, out, sizeof out), -1);
  EXPECT_STREQ(out, "");
}

}  // namespace
