#include "sender/service/types/receiver_record.h"

#include <gtest/gtest.h>

#include "sender/service/types/discovered_receiver.h"

namespace {

qv::dnssd::TxtData txt(const qv::dnssd::TxtEntries& entries) {
  return std::get<qv::dnssd::TxtData>(qv::dnssd::encodeTxt(entries));
}

KXDiscoveredReceiver parsed(const qv::dnssd::TxtEntries& entries, std::vector<std::string> resolved = {},
                            std::optional<std::string> host = std::nullopt) {
  auto r = parseReceiverRecord("Studio", host, resolved, txt(entries));
  EXPECT_TRUE(r.has_value());
  return r.value_or(KXDiscoveredReceiver{});
}

TEST(ReceiverRecord, AddressesAndTheirFallbacks) {
  struct Case {
    const char* what;
    qv::dnssd::TxtEntries entries;
    std::vector<std::string> resolved;
    std::string preferred, thunderbolt;
  };
  const Case cases[] = {
      {"ip first", {{"ip", "10.0.0.1"}, {"tbIP", "169.254.1.2"}}, {}, "10.0.0.1", "169.254.1.2"},
      {"tbStaticIP when tbIP is empty", {{"ip", ""}, {"tbIP", ""}, {"tbStaticIP", "10.0.0.2"}}, {}, "10.0.0.2", "10.0.0.2"},
      {"usb then net", {{"usbIP", ""}, {"netIP", "192.168.1.9"}}, {}, "192.168.1.9", ""},
      {"first resolved", {{"name", "R"}}, {"10.0.0.7", "192.168.1.20"}, "10.0.0.7", ""},
      {"a host name in ip is no address", {{"ip", "imac.local"}, {"usbIP", "169.254.5.5"}}, {}, "169.254.5.5", ""},
      {"a placeholder in tbIP", {{"tbIP", "Network not detected"}, {"ip", "10.1.1.1"}}, {}, "10.1.1.1", ""},
  };
  for (const Case& c : cases) {
    const KXDiscoveredReceiver r = parsed(c.entries, c.resolved);
    EXPECT_EQ(r.preferredIP, c.preferred) << c.what;
    EXPECT_EQ(r.thunderboltIP, c.thunderbolt) << c.what;
  }
  EXPECT_EQ(parsed({{"name", "R"}}, {"10.0.0.7", "192.168.1.20"}).resolvedIPv4Addresses,
            (std::vector<std::string>{"10.0.0.7", "192.168.1.20"}));
  EXPECT_FALSE(parseReceiverRecord("Studio", std::nullopt, {}, txt({{"name", "R"}, {"ethernetIP", "10.0.0.3"}})))
      << "ethernet and Wi-Fi addresses never make a receiver listable";
  EXPECT_FALSE(parseReceiverRecord("Studio", std::nullopt, {"10.0.0.1"}, qv::dnssd::TxtData{9, 'a'}))
      << "data that is not a TXT record";
}

TEST(ReceiverRecord, NamesIdentityPanelAndFlags) {
  KXDiscoveredReceiver r = parsed({{"ip", "10.0.0.1"},
                                   {"receiverID", "0f3c2a4e-1b2d-4c5e-8f90-a1b2c3d4e5f6"},
                                   {"panel", "iMac 27"},
                                   {"panelWidth", "5120"},
                                   {"panelHeight", "2880"},
                                   {"version", "1.1.5"},
                                   {"supportsHEVCDecode", "1"},
                                   {"supportsHEVCSoftwareDecode", "0"},
                                   {"connectReq", " t1 "},
                                   {"connectTarget", "ABC"},
                                   {"connectPair", "1"},
                                   {"supportsRawNV12", "1"}},
                                  {}, "imac.local.");
  EXPECT_EQ(r.receiverName, "Studio");
  EXPECT_EQ(r.receiverID, "0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6");
  EXPECT_EQ(r.panelSummary, "iMac 27 (5120x2880)");
  EXPECT_EQ(r.panelWidth, 5120);
  EXPECT_EQ(r.panelHeight, 2880);
  EXPECT_EQ(r.version, "1.1.5");
  EXPECT_TRUE(r.supportsHEVCDecode);
  EXPECT_EQ(r.supportsHEVCSoftwareDecode, false);
  EXPECT_EQ(r.connectRequestToken, " t1 ") << "values are not trimmed";
  EXPECT_EQ(r.connectTargetSenderID, "ABC");
  EXPECT_TRUE(r.connectUsesPairingPIN);
  EXPECT_EQ(r.hostName, "imac.local.");

  r = parsed({{"ip", "10.0.0.1"}, {"name", "R\xFF"}, {"receiverID", "not-a-uuid"}, {"panelWidth", "5120"},
              {"panelHeight", "2880"}, {"supportsHEVCDecode", "yes"}, {"supportsHEVCSoftwareDecode", "true"}});
  EXPECT_EQ(r.receiverName, "R\xEF\xBF\xBD");
  EXPECT_EQ(r.receiverID, "");
  EXPECT_EQ(r.stableIdentity(), "service:Studio");
  EXPECT_EQ(r.panelSummary, "5120x2880");
  EXPECT_FALSE(r.supportsHEVCDecode);
  EXPECT_EQ(r.supportsHEVCSoftwareDecode, std::nullopt);

  r = parsed({{"ip", "10.0.0.1"}, {"panel", "P"}, {"panelWidth", "5120"}, {"panelHeight", "x"}});
  EXPECT_EQ(r.panelSummary, "P (5120xx)") << "sizes are shown as received";
  EXPECT_EQ(r.panelHeight, 0);
  r = parsed({{"ip", "10.0.0.1"}, {"panel", "P"}, {"panelWidth", "-5"}});
  EXPECT_EQ(r.panelSummary, "P");
  EXPECT_EQ(r.panelWidth, -5);
  EXPECT_EQ(r.panelHeight, 0);
}

TEST(ReceiverRecord, DisplayText) {
  KXDiscoveredReceiver r;
  r.preferredIP = "169.254.3.4";
  r.thunderboltIP = "169.254.3.4";
  r.hostName = "imac.local.";
  EXPECT_EQ(r.displayText(), "imac (169.254.3.4)");
  r.ethernetIP = "10.0.0.5";
  r.networkIP = "10.0.0.5";
  r.panelSummary = "5120x2880";
  EXPECT_EQ(r.displayText(), "imac (TB 169.254.3.4 · ETH 10.0.0.5) · 5120x2880");
  r = KXDiscoveredReceiver{};
  r.preferredIP = "10.0.0.9";
  EXPECT_EQ(r.displayText(), "10.0.0.9");
}

TEST(ReceiverRecord, AddressForATransport) {
  KXDiscoveredReceiver r;
  r.preferredIP = "10.0.0.1";
  r.usbIP = "169.254.5.5";
  r.networkIP = "192.168.1.2";
  r.thunderboltIP = "169.254.7.7";
  EXPECT_EQ(r.ip(KXTransportKind::networkLink, "169.254.9.9"), "169.254.5.5");
  EXPECT_EQ(r.ip(KXTransportKind::networkLink, "192.168.1.5"), "192.168.1.2");
  EXPECT_EQ(r.ip(KXTransportKind::thunderboltBridge, ""), "169.254.7.7");
  r.usbIP.clear();
  EXPECT_EQ(r.ip(KXTransportKind::networkLink, "169.254.9.9"), "192.168.1.2");
  r.networkIP.clear();
  r.thunderboltIP.clear();
  EXPECT_EQ(r.ip(KXTransportKind::networkLink, "169.254.9.9"), "10.0.0.1");
  EXPECT_EQ(r.ip(KXTransportKind::thunderboltBridge, ""), "10.0.0.1");
}

}  // namespace
