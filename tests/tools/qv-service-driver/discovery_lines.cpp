#include "discovery_lines.h"

#include "platform/dispatch/clock.h"
#include "sender/link/wire/json_writer.h"
#include "sender/service/types/probe_error.h"

namespace {

constexpr std::int64_t kProbeBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds kProbeTimeout{3};

std::string event(const char* name, const std::string& member, const std::string& json) {
  KXJsonObjectWriter line;
  line.string("event", name);
  line.raw(member, json);
  return *std::move(line).finish();
}

std::string receiverObject(const KXDiscoveredReceiver& r) {
  KXJsonObjectWriter o;
  o.string("serviceName", r.serviceName);
  o.string("receiverName", r.receiverName);
  o.string("receiverID", r.receiverID);
  o.string("stableIdentity", r.stableIdentity());
  o.string("preferredIP", r.preferredIP);
  o.string("thunderboltIP", r.thunderboltIP);
  o.string("usbIP", r.usbIP);
  o.string("networkIP", r.networkIP);
  o.string("ethernetIP", r.ethernetIP);
  o.string("wifiIP", r.wifiIP);
  o.raw("resolvedIPv4Addresses", kxJsonStringArray(r.resolvedIPv4Addresses));
  o.string("panelSummary", r.panelSummary);
  o.integer("panelWidth", r.panelWidth);
  o.integer("panelHeight", r.panelHeight);
  o.string("version", r.version);
  o.boolean("supportsHEVCDecode", r.supportsHEVCDecode);
  if (r.hostName) o.string("hostName", *r.hostName);
  if (r.supportsHEVCSoftwareDecode) o.boolean("supportsHEVCSoftwareDecode", *r.supportsHEVCSoftwareDecode);
  o.string("connectRequestToken", r.connectRequestToken);
  o.string("connectTargetSenderID", r.connectTargetSenderID);
  o.boolean("connectUsesPairingPIN", r.connectUsesPairingPIN);
  o.string("displayText", r.displayText());
  return *std::move(o).finish();
}

void candidateMembers(KXJsonObjectWriter& line, const KXConnectionCandidate& c) {
  line.string("kind", rawValue(c.kind));
  line.string("interface", c.localInterfaceName);
  line.string("localIP", c.localIP);
  line.string("receiverIP", c.receiverIP);
}

std::string measurementLine(const char* name, const KXConnectionMeasurement& m) {
  KXJsonObjectWriter line;
  line.string("event", name);
  candidateMembers(line, m.candidate);
  line.number("gbps", m.throughputGbps);
  line.number("latencyMs", m.connectLatencyMilliseconds);
  return *std::move(line).finish();
}

}  // namespace

std::string interfacesLine(const std::vector<KXLocalLinkInterface>& links) {
  std::vector<std::string> items;
  for (const KXLocalLinkInterface& link : links) {
    KXJsonObjectWriter o;
    o.string("name", link.name);
    o.string("ip", link.ip);
    o.string("transportKind", rawValue(link.transportKind));
    if (link.netmask) o.string("netmask", *link.netmask);
    o.string("text", link.displayText(KXDisplaySenderLanguage::english));
    items.push_back(*std::move(o).finish());
  }
  return event("interfaces", "list", kxJsonArray(items));
}

std::string receiversLine(const std::vector<KXDiscoveredReceiver>& receivers) {
  std::vector<std::string> items;
  for (const KXDiscoveredReceiver& r : receivers) items.push_back(receiverObject(r));
  return event("receivers", "list", kxJsonArray(items));
}

std::string triggerLine(int session, bool bindsReceiver, bool useLocalPIN) {
  KXJsonObjectWriter line;
  line.string("event", "trigger");
  line.integer("session", session);
  line.string("action", bindsReceiver ? "bindAndConnect" : "connectExisting");
  line.boolean("useLocalPIN", useLocalPIN);
  return *std::move(line).finish();
}

std::vector<std::string> probeLines(const std::string& receiverIP, std::uint16_t port,
                                    KXConnectionPathPreference preference) {
  KXDiscoveredReceiver receiver;
  receiver.preferredIP = receiverIP;
  const auto hardware = KXConnectionDiagnostics::hardwarePathKinds(qv::dispatch::SystemClock::instance().now());
  const auto candidates =
      KXConnectionDiagnostics::connectionCandidates(receiver, KXConnectionDiagnostics::currentIPv4Interfaces(), hardware);
  std::vector<std::string> lines;
  std::vector<KXConnectionMeasurement> measurements;
  for (const KXConnectionCandidate& candidate : candidates) {
    try {
      measurements.push_back(KXConnectionDiagnostics::probe(candidate, port, kProbeBytes, kProbeTimeout));
      lines.push_back(measurementLine("probe", measurements.back()));
    } catch (const KXConnectionProbeError& error) {
      KXJsonObjectWriter line;
      line.string("event", "probe");
      candidateMembers(line, candidate);
      line.string("error", error.description());
      lines.push_back(*std::move(line).finish());
    }
  }
  if (const auto best = KXConnectionDiagnostics::selectBestMeasurement(measurements, preference)) {
    lines.push_back(measurementLine("bestPath", *best));
  } else {
    lines.push_back(R"({"event":"bestPath","error":"no path measured"})");
  }
  return lines;
}
