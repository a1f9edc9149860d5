// The receiver's TXT record and the senders' presence records, including hostile values.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dnssd/txt_record.h"
#include "receiver/discovery/txt_fields.h"

namespace {

std::vector<std::string> keys(const qv::dnssd::TxtEntries& entries) {
  std::vector<std::string> out;
  for (const auto& [k, v] : entries) out.push_back(k);
  return out;
}

std::string value(const qv::dnssd::TxtEntries& entries, const std::string& key) {
  for (const auto& [k, v] : entries) {
    if (k == key) return v;
  }
  return "<absent>";
}

kx_receiver_txt_input base() {
  kx_receiver_txt_input in;
  in.name = "Quorvastine host";
  in.preferred = "10.0.0.5";
  in.panel = "5120 x 2880 px (Panel)";
  in.raw_nv12 = true;
  in.hevc_software_decode = true;
  return in;
}

TEST(ReceiverTxt, AddressKeysFollowWhichAddressesExist) {
  struct Case {
    const char* tb;
    const char* usb;
    const char* lan;
    const char* eth;
    const char* wifi;
    std::vector<std::string> address_keys;
  };
  const Case cases[] = {
      {"", "", "10.0.0.5", "", "", {"netIP"}},
      {"169.254.3.4", "", "", "", "", {"tbIP"}},
      {"192.168.9.1", "", "", "", "", {"tbStaticIP"}},
      {"", "169.254.7.7", "192.168.1.2", "192.168.1.2", "", {"usbIP", "netIP", "ethernetIP"}},
      {"169.254.1.1", "169.254.2.2", "10.1.1.1", "10.1.1.1", "10.2.2.2",
       {"tbIP", "usbIP", "netIP", "ethernetIP", "wifiIP"}},
  };
  for (const Case& c : cases) {
    kx_receiver_txt_input in = base();
    in.thunderbolt = c.tb;
    in.link_local = c.usb;
    in.lan = c.lan;
    in.ethernet = c.eth;
    in.wifi = c.wifi;
    std::vector<std::string> want{"name", "ip"};
    want.insert(want.end(), c.address_keys.begin(), c.address_keys.end());
    for (const char* k : {"panel", "version", "supportsHEVCDecode", "supportsHEVCSoftwareDecode", "supportsRawNV12"})
      want.emplace_back(k);
    EXPECT_EQ(keys(kx_txt_fields_receiver_entries(in)), want) << c.tb << "/" << c.usb << "/" << c.lan;
  }
}

TEST(ReceiverTxt, ConnectKeysOnlyWhileARequestIsPending) {
  kx_receiver_txt_input in = base();
  in.receiver_id = "0A1B2C3D-0000-4000-8000-000000000001";
  in.connect_target = "stale";  // without a token nothing of the request shows
  in.connect_pair = true;
  in.panel_width = 5120;
  in.panel_height = 2880;
  auto idle = kx_txt_fields_receiver_entries(in);
  EXPECT_EQ(value(idle, "connectReq"), "<absent>");
  EXPECT_EQ(value(idle, "connectTarget"), "<absent>");
  EXPECT_EQ(value(idle, "connectPair"), "<absent>");
  EXPECT_EQ(value(idle, "panelWidth"), "5120");
  EXPECT_EQ(value(idle, "version"), "1.1.5");
  EXPECT_EQ(value(idle, "supportsHEVCDecode"), "0");

  in.connect_token = "1700000000-1";
  auto pending = kx_txt_fields_receiver_entries(in);
  EXPECT_EQ(keys(pending), (std::vector<std::string>{"name", "receiverID", "ip", "panel",
                                                     "version", "supportsHEVCDecode", "supportsHEVCSoftwareDecode",
                                                     "supportsRawNV12", "connectReq", "connectTarget", "connectPair",
                                                     "panelWidth", "panelHeight"}));
  in.connect_target.clear();
  EXPECT_EQ(value(kx_txt_fields_receiver_entries(in), "connectTarget"), "<absent>");
  EXPECT_TRUE(std::holds_alternative<qv::dnssd::TxtData>(qv::dnssd::encodeTxt(pending)));
}

TEST(SenderPresence, HostileValuesAreCleanedAndCut) {
  struct Case {
    std::string raw;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"plain", 31, "plain"},
      {"a\nb\tc\x1b[2Jd\x7f", 31, "abc[2Jd"},
      {std::string("x\0y", 3), 31, "xy"},
      {"\xc2\x85next-line", 31, "next-line"},  // C1 control
      {"bad\xff\xfe", 31, "bad\xef\xbf\xbd\xef\xbf\xbd"},
      {std::string(40, 'a'), 31, std::string(31, 'a')},
      {"abc\xe2\x82\xac", 5, "abc"},  // the euro sign would be split
      {"\xe6\x97\xa5\xe6\x9c\xac", 6, "\xe6\x97\xa5\xe6\x9c\xac"},
  };
  for (const Case& c : cases) EXPECT_EQ(kx_txt_fields_clean_value(c.raw, c.max), c.want) << c.raw;
}

TEST(SenderPresence, ListedOnlyWithAnIdAndRequestsAllowed) {
  struct Case {
    std::map<std::string, std::string> txt;
    bool listed;
  };
  const Case cases[] = {
      {{{"senderID", "ab12"}}, true},
      {{{"senderID", "ab12"}, {"allowTrigger", ""}}, true},
      {{{"senderID", "ab12"}, {"allowTrigger", "1yes"}}, true},
      {{{"senderID", "ab12"}, {"allowTrigger", "0"}}, false},
      {{{"senderID", ""}}, false},
      {{{"senderID", "\x01\x02"}}, false},  // nothing left after cleaning
      {{{"name", "no id"}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kx_txt_fields_presence_accepts_requests(kx_txt_fields_read_presence(c.txt)), c.listed);

  const auto p = kx_txt_fields_read_presence({{"senderID", std::string(64, 'f')},
                                              {"name", std::string(200, 'n')},
                                              {"ip", std::string(100, '1')},
                                              {"busy", "1\n"}});
  EXPECT_EQ(p.sender_id.size(), KX_PRESENCE_ID_MAX);
  EXPECT_EQ(p.name.size(), KX_PRESENCE_NAME_MAX);
  EXPECT_EQ(p.ip.size(), KX_PRESENCE_IP_MAX);
  EXPECT_EQ(p.busy, "1");
}

}  // namespace
