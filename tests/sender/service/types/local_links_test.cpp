#include "sender/service/types/local_links.h"

#include <gtest/gtest.h>

namespace {

using TK = KXTransportKind;
using Address = qv::netif::Ipv4Address;

Address up(std::string name, std::string ip) { return {std::move(name), std::move(ip), true, false, "255.255.0.0"}; }

std::vector<std::string> ids(const std::vector<KXLocalLinkInterface>& links) {
  std::vector<std::string> out;
  for (const auto& l : links) out.push_back(l.id());
  return out;
}

TEST(LocalLinks, DetectionListsUsableLinksInOrder) {
  int queries = 0;
  const auto names = [&] {
    ++queries;
    return std::set<std::string>{"br1", "thunderbolt0"};
  };
  const std::vector<Address> addresses = {
      up("en0", "192.168.1.5"),   up("bridge0", "169.254.9.1"), up("en7", "169.254.3.3"),
      up("en1", "100.64.1.2"),    up("utun3", "10.0.0.2"),      up("awdl0", "10.0.0.3"),
      up("llw0", "10.0.0.4"),     up("lo0", "10.0.0.5"),        {"en2", "10.1.1.1", false, false, {}},
      {"lo", "127.0.0.1", true, true, {}}, up("br1", "10.20.0.1"), up("br2", "10.30.0.1"),
      up("wlp2s0", "192.168.1.6"), up("thunderbolt0", "169.254.5.5"), up("usb0", "169.254.20.1")};
  EXPECT_EQ(ids(detectLocalInterfaces(addresses, names)),
            (std::vector<std::string>{"networkLink|en7|169.254.3.3", "networkLink|usb0|169.254.20.1",
                                      "networkLink|br2|10.30.0.1", "networkLink|en0|192.168.1.5",
                                      "networkLink|wlp2s0|192.168.1.6", "thunderboltBridge|bridge0|169.254.9.1",
                                      "thunderboltBridge|thunderbolt0|169.254.5.5",
                                      "thunderboltBridge|br1|10.20.0.1"}));
  EXPECT_GT(queries, 0);
  queries = 0;
  detectLocalInterfaces({up("bridge0", "169.254.7.7")}, names);
  EXPECT_EQ(queries, 0) << "a link-local bridge needs no sysfs reading";
}

TEST(LocalLinks, LanRangesAndPrefixes) {
  for (auto ip : {"172.16.0.1", "172.31.255.255", "10.9.9.9", "192.168.0.1"}) EXPECT_TRUE(isLikelyLANIPv4(ip)) << ip;
  for (auto ip : {"172.32.0.1", "172.15.0.1", "127.0.0.1", "169.254.1.1", "100.64.1.2", "172.16.0"})
    EXPECT_FALSE(isLikelyLANIPv4(ip)) << ip;
  EXPECT_EQ(ipv4Slash24Prefix("  10.1.2.3\n"), "10.1.2.");
  EXPECT_EQ(ipv4Slash24Prefix("10.1.2"), std::nullopt);
  EXPECT_EQ(ipv4Slash24Prefix("10.1.2.3.4"), std::nullopt);
}

TEST(LocalLinks, BestLanInterface) {
  const KXLocalLinkInterface en7{"en7", "169.254.1.1", TK::networkLink, {}};
  const KXLocalLinkInterface en0{"en0", "10.0.0.5", TK::networkLink, {}};
  const KXLocalLinkInterface en1{"en1", "192.168.4.2", TK::networkLink, {}};
  EXPECT_EQ(bestLANInterface("192.168.4.17", {en7, en0}), en0);
  EXPECT_EQ(bestLANInterface("192.168.4.17", {en7, en0, en1}), en1);
  EXPECT_EQ(bestLANInterface("192.168.4.17", {en7}), en7);
  EXPECT_EQ(bestLANInterface("192.168.4.17", {}), std::nullopt);
}

TEST(LocalLinks, TransportMigrationMovesOnlyTowardsTheBridge) {
  const KXLocalLinkInterface bridge{"bridge0", "169.254.9.1", TK::thunderboltBridge, {}};
  const KXLocalLinkInterface en{"en5", "169.254.9.1", TK::networkLink, {}};
  EXPECT_EQ(migratedTransportKind(TK::networkLink, "169.254.9.1", {bridge}), TK::thunderboltBridge);
  EXPECT_EQ(migratedTransportKind(TK::networkLink, "169.254.9.1", {bridge, en}), TK::networkLink);
  EXPECT_EQ(migratedTransportKind(TK::networkLink, "", {bridge}), TK::networkLink);
  EXPECT_EQ(migratedTransportKind(TK::networkLink, "10.0.0.1", {bridge}), TK::networkLink);
  EXPECT_EQ(migratedTransportKind(TK::thunderboltBridge, "10.0.0.1", {en}), TK::thunderboltBridge);
}

TEST(LocalLinks, ThunderboltEndpointPairsLinkLocalWithLinkLocalOnly) {
  KXDiscoveredReceiver receiver;
  receiver.thunderboltIP = "192.168.50.20";
  const KXLocalLinkInterface linkLocal{"bridge0", "169.254.1.1", TK::thunderboltBridge, {}};
  const KXLocalLinkInterface staticBridge{"bridge1", "192.168.50.1", TK::thunderboltBridge, "255.255.255.0"};
  EXPECT_EQ(thunderboltEndpoint(receiver, {linkLocal}), std::nullopt);
  const auto viaStatic = thunderboltEndpoint(receiver, {linkLocal, staticBridge});
  ASSERT_TRUE(viaStatic);
  EXPECT_EQ(viaStatic->local, staticBridge);
  EXPECT_EQ(viaStatic->receiverIP, "192.168.50.20");
  const KXLocalLinkInterface en0{"en0", "192.168.50.9", TK::networkLink, "255.255.255.0"};
  EXPECT_EQ(thunderboltEndpoint(receiver, {staticBridge, en0}), std::nullopt) << "en0's subnet claims the address";
  receiver.thunderboltIP = "169.254.3.4";
  EXPECT_EQ(thunderboltEndpoint(receiver, {linkLocal})->receiverIP, "169.254.3.4");
}

TEST(LocalLinks, PreferredAndFallbackReceivers) {
  KXDiscoveredReceiver lan, cable, bridge;
  lan.serviceName = "Lan";
  lan.preferredIP = "192.168.1.9";
  cable.serviceName = "Cable";
  cable.preferredIP = "169.254.2.2";
  bridge.serviceName = "Bridge";
  bridge.thunderboltIP = "169.254.3.3";
  EXPECT_EQ(preferredDiscoveredReceiver({}), std::nullopt);
  EXPECT_EQ(preferredDiscoveredReceiver({lan, cable, bridge})->serviceName, "Bridge");
  EXPECT_EQ(preferredDiscoveredReceiver({lan, cable})->serviceName, "Cable");
  EXPECT_EQ(preferredDiscoveredReceiver({lan})->serviceName, "Lan");

  EXPECT_EQ(fallbackReceiverForOfflineSelection("", {lan}, {}), std::nullopt);
  EXPECT_EQ(fallbackReceiverForOfflineSelection("service:lan", {lan}, {}), std::nullopt) << "selection is online";
  EXPECT_EQ(fallbackReceiverForOfflineSelection("service:gone", {lan, cable}, {"service:Cable"})->serviceName, "Lan");
  EXPECT_EQ(fallbackReceiverForOfflineSelection("service:gone", {lan}, {"Lan"}), std::nullopt);
}

TEST(LocalLinks, ReceiverAddressPerTransport) {
  KXDiscoveredReceiver r;
  r.preferredIP = "10.0.0.9";
  r.usbIP = "169.254.4.4";
  EXPECT_EQ(r.ip(TK::networkLink, "169.254.1.1"), "169.254.4.4");
  EXPECT_EQ(r.ip(TK::networkLink, "10.0.0.1"), "10.0.0.9");
  EXPECT_EQ(r.ip(TK::thunderboltBridge, "169.254.1.1"), "10.0.0.9");
  r.networkIP = "192.168.1.9";
  r.thunderboltIP = "169.254.8.8";
  EXPECT_EQ(r.ip(TK::networkLink, "10.0.0.1"), "192.168.1.9");
  EXPECT_EQ(r.ip(TK::thunderboltBridge, "10.0.0.1"), "169.254.8.8");
}

TEST(LocalLinkInterface, IdentityAndDisplayTexts) {
  const KXLocalLinkInterface en5{"en5", "169.254.10.2", TK::networkLink, {}};
  const KXLocalLinkInterface bridge0{"bridge0", "169.254.3.4", TK::thunderboltBridge, {}};
  const KXLocalLinkInterface en0{"en0", "192.168.1.2", TK::networkLink, {}};
  EXPECT_EQ(en5.id(), "networkLink|en5|169.254.10.2");
  EXPECT_EQ(en5.displayText(KXDisplaySenderLanguage::english), "en5 · 169.254.10.2 · Direct Cable (USB-C)");
  EXPECT_EQ(bridge0.displayText(KXDisplaySenderLanguage::english), "bridge0 · 169.254.3.4 · Thunderbolt Bridge");
  EXPECT_EQ(bridge0.displayText(KXDisplaySenderLanguage::chinese), "bridge0 · 169.254.3.4 · 雷雳网桥");
  EXPECT_EQ(en0.displayText(KXDisplaySenderLanguage::german), "en0 · 192.168.1.2 · Network Link (experimentell)");
  EXPECT_EQ(KXLocalLinkInterface::directCableTitle(KXDisplaySenderLanguage::japanese), "ケーブル直結（USB-C）");
  EXPECT_EQ(KXLocalLinkInterface::directCableTitle(KXDisplaySenderLanguage::korean), "케이블 직접 연결(USB-C)");
  KXLocalLinkInterface masked = en0;
  masked.netmask = "255.255.255.0";
  EXPECT_NE(masked, en0);
  EXPECT_NE(std::hash<KXLocalLinkInterface>()(masked), std::hash<KXLocalLinkInterface>()(en0));
}

}  // namespace
