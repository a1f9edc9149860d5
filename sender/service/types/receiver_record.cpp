#include "sender/service/types/receiver_record.h"

#include <cctype>
#include <charconv>
#include <map>

#include "sender/service/types/connection_diagnostics.h"

namespace {

using Keys = std::map<std::string, std::string>;

std::string value(const Keys& keys, const char* key) {
  const auto it = keys.find(key);
  return it == keys.end() ? std::string() : it->second;
}

// A host name or a placeholder in an address key would be dialled as it stands.
std::string address(const Keys& keys, const char* key) {
  std::string text = value(keys, key);
  return KXConnectionDiagnostics::ipv4Octets(text) ? text : std::string();
}

int integer(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int parsed = 0;
  const auto [stop, error] = std::from_chars(begin, end, parsed);
  return error == std::errc() && stop == end && begin != end ? parsed : 0;
}

std::string panelSummary(const std::string& panel, const std::string& width, const std::string& height) {
  const bool sized = !width.empty() && !height.empty();
  if (panel.empty()) return sized ? width + "x" + height : std::string();
  return sized ? panel + " (" + width + "x" + height + ")" : panel;
}

}  // namespace

std::string canonicalUUID(const std::string& text) {
  if (text.size() != 36) return {};
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (hyphen ? c != '-' : !std::isxdigit(c)) return {};
    out[i] = static_cast<char>(std::toupper(c));
  }
  return out;
}

std::optional<KXDiscoveredReceiver> parseReceiverRecord(const std::string& serviceName,
                                                        const std::optional<std::string>& hostName,
                                                        const std::vector<std::string>& resolvedIPv4Addresses,
                                                        const qv::dnssd::TxtData& txt) {
  const auto keys = qv::dnssd::decodeTxt(txt);
  if (!keys) return std::nullopt;
  KXDiscoveredReceiver r;
  r.serviceName = serviceName;
  r.receiverName = value(*keys, "name");
  if (r.receiverName.empty()) r.receiverName = serviceName;
  r.receiverID = canonicalUUID(value(*keys, "receiverID"));
  r.thunderboltIP = address(*keys, "tbIP");
  if (r.thunderboltIP.empty()) r.thunderboltIP = address(*keys, "tbStaticIP");
  r.usbIP = address(*keys, "usbIP");
  r.networkIP = address(*keys, "netIP");
  r.ethernetIP = address(*keys, "ethernetIP");
  r.wifiIP = address(*keys, "wifiIP");
  r.resolvedIPv4Addresses = resolvedIPv4Addresses;
  for (const std::string* candidate : {&r.thunderboltIP, &r.usbIP, &r.networkIP}) {
    if (!r.preferredIP.empty()) break;
    r.preferredIP = *candidate;
  }
  if (const std::string ip = address(*keys, "ip"); !ip.empty()) r.preferredIP = ip;
  if (r.preferredIP.empty() && !resolvedIPv4Addresses.empty()) r.preferredIP = resolvedIPv4Addresses.front();
  if (r.preferredIP.empty()) return std::nullopt;
  const std::string width = value(*keys, "panelWidth");
  const std::string height = value(*keys, "panelHeight");
  r.panelSummary = panelSummary(value(*keys, "panel"), width, height);
  r.panelWidth = integer(width);
  r.panelHeight = integer(height);
  r.version = value(*keys, "version");
  r.supportsHEVCDecode = value(*keys, "supportsHEVCDecode") == "1";
  r.hostName = hostName;
  const std::string software = value(*keys, "supportsHEVCSoftwareDecode");
  if (software == "1" || software == "0") r.supportsHEVCSoftwareDecode = software == "1";
  r.connectRequestToken = value(*keys, "connectReq");
  r.connectTargetSenderID = value(*keys, "connectTarget");
  r.connectUsesPairingPIN = value(*keys, "connectPair") == "1";
  return r;
}
