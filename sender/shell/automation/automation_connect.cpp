// The automation's connect flow: session, discovery wait, receiver choice, optional path probe, binding and
// the dial. Each request takes a number; a flow that is no longer the newest for its session after a wait
// neither dials nor stops it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/log/log.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/session/display_sender_session.h"
#include "sender/service/display_sender_service.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/shell/automation/automation_cancellation.h"
#include "sender/shell/automation/automation_claims.h"
#include "sender/shell/automation/sender_automation.h"
#include "sender/texts/plain_text.h"

namespace {

using Parameters = KXAutomationParameters;

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool isCancelled(const std::shared_ptr<KXAutomationCancellation>& cancellation) {
  return cancellation && cancellation->isCancelled();
}

std::vector<std::string> signature(const std::vector<KXDiscoveredReceiver>& receivers) {
  std::vector<std::string> keys;
  for (const KXDiscoveredReceiver& receiver : receivers) {
    const std::string key = receiver.receiverID.empty() ? "service:" + receiver.serviceName
                                                        : "receiver:" + receiver.receiverID;
    keys.push_back(key + "|" + receiver.preferredIP);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool anyMatchesIdentity(const std::vector<KXDiscoveredReceiver>& receivers, const std::string& identity) {
  return std::any_of(receivers.begin(), receivers.end(),
                     [&](const KXDiscoveredReceiver& receiver) { return receiver.matchesPersistedIdentity(identity); });
}

bool isUUID(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (text[i] == '-')) return false;
    if (!hyphen && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool isPersistedReceiverReference(const std::string& reference) {
  const std::string text = kxAsciiLowercased(kxTrimmedText(reference));
  return text.rfind("receiver:", 0) == 0 || text.rfind("service:", 0) == 0 || text.find('|') != std::string::npos ||
         isUUID(text);
}

bool matches(const std::string& reference, const KXDiscoveredReceiver& receiver) {
  const std::string r = kxAsciiLowercased(reference);
  if (receiver.matchesPersistedIdentity(r)) return true;
  std::vector<std::string> names = {receiver.receiverName, receiver.preferredIP, receiver.thunderboltIP,
                                    receiver.usbIP,        receiver.ethernetIP,  receiver.wifiIP,
                                    receiver.networkIP};
  if (std::optional<std::string> host = receiver.shortHostName()) names.push_back(*host);
  names.insert(names.end(), receiver.resolvedIPv4Addresses.begin(), receiver.resolvedIPv4Addresses.end());
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return kxAsciiLowercased(name) == r; });
}

std::optional<KXDiscoveredReceiver> automaticReceiver(const std::vector<KXDiscoveredReceiver>& receivers,
                                                      const std::string& preferredIdentity) {
  if (preferredIdentity.empty()) {
    if (receivers.size() == 1) return receivers.front();
    return std::nullopt;
  }
  std::optional<KXDiscoveredReceiver> chosen;
  for (const KXDiscoveredReceiver& receiver : receivers) {
    if (!receiver.matchesPersistedIdentity(preferredIdentity)) continue;
    if (chosen) return std::nullopt;
    chosen = receiver;
  }
  return chosen;
}

// Runs the probes on a worker thread and resumes the awaiting coroutine on the main thread.
struct ProbePass {
  std::uint16_t port;
  std::vector<KXConnectionCandidate> candidates;
  std::shared_ptr<KXAutomationCancellation> cancellation;
  std::vector<KXConnectionMeasurement> measurements;

  bool await_ready() const noexcept { return candidates.empty(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    std::thread([this, waiting] {
      for (const KXConnectionCandidate& candidate : candidates) {
        if (isCancelled(cancellation)) break;
        probeOne(candidate);
        std::this_thread::sleep_for(KXSenderAutomation::kProbePause);
      }
      QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }).detach();
  }
  std::vector<KXConnectionMeasurement> await_resume() { return std::move(measurements); }

  void probeOne(const KXConnectionCandidate& candidate) {
    const std::string kind(rawValue(candidate.kind));
    KXSenderAutomation::say("probing " + kind + ": " + candidate.localIP + " (" + candidate.localInterfaceName + ") -> " +
        candidate.receiverIP);
    try {
      KXConnectionMeasurement measurement = KXConnectionDiagnostics::probe(
          candidate, port, KXSenderAutomation::kProbePayloadBytes,
          KXSenderAutomation::kProbeTimeout);
      KXSenderAutomation::say("path " + kind + " measured " + formatted("%.3f", measurement.throughputGbps) + " Gbit/s, " +
          formatted("%.2f", measurement.connectLatencyMilliseconds) + " ms");
      measurements.push_back(std::move(measurement));
    } catch (const std::exception& error) {
      KXSenderAutomation::say("path " + kind + " unavailable: " + error.what());
    }
  }
};

}  // namespace

class KXAutomationConnectFlow {
 public:
  KXAutomationConnectFlow(KXSenderAutomation::Environment& environment, Parameters parameters,
                          std::shared_ptr<KXAutomationCancellation> cancellation)
      : environment_(environment),
        service_(*environment.service),
        parameters_(std::move(parameters)),
        cancellation_(std::move(cancellation)) {}

  QCoro::Task<KXDisplaySenderSession*> run();

 private:
  std::optional<std::string> value(std::initializer_list<const char*> keys) const {
    return KXAutomationInput::firstPresent(parameters_, keys);
  }
  KXDisplaySenderSession* resolveSession();
  QCoro::Task<std::vector<KXDiscoveredReceiver>> waitForReceivers(const std::string& preferredIdentity);
  QCoro::Task<std::optional<KXConnectionMeasurement>> selectConnectionPath(const KXDiscoveredReceiver& receiver,
                                                                            KXConnectionPathPreference preference);
  void apply(const KXConnectionMeasurement& measurement, const KXDiscoveredReceiver& receiver);
  void chooseTransportFor(const std::string& address);
  // Whether this flow may still act on its session after a wait.
  bool stillOwnsSession() const { return session_ && KXAutomationClaims::isNewest(session_->id(), claim_); }
  KXDisplaySenderSession* finish(bool probed);

  KXSenderAutomation::Environment& environment_;
  KXDisplaySenderService& service_;
  Parameters parameters_;
  std::shared_ptr<KXAutomationCancellation> cancellation_;
  QPointer<KXDisplaySenderSession> session_;
  std::uint64_t claim_ = 0;
};

KXDisplaySenderSession* KXAutomationConnectFlow::resolveSession() {
  const std::optional<std::string> requested = value({"session"});
  const KXAutomationInput::SessionIndex index =
      KXAutomationInput::resolveSessionIndex(requested, service_.sessions().size(), true);
  if (std::holds_alternative<KXAutomationInput::InvalidSession>(index)) {
    KXSenderAutomation::say("invalid session '" + kzPeerLogText(requested.value_or("")) + "'; aborting connect");
    return nullptr;
  }
  if (service_.sessions().empty()) service_.addSession();
  const std::size_t position = std::get<std::size_t>(index);
  if (position >= service_.sessions().size()) return nullptr;
  return service_.sessions()[position];
}

QCoro::Task<std::vector<KXDiscoveredReceiver>> KXAutomationConnectFlow::waitForReceivers(
    const std::string& preferredIdentity) {
  std::vector<std::string> previous;
  int stable = 0;
  std::optional<int> firstSeen;
  for (int poll = 0; poll < KXSenderAutomation::kDiscoveryPolls; ++poll) {
    std::vector<KXDiscoveredReceiver> receivers = service_.discoveredReceivers();
    if (!preferredIdentity.empty() && anyMatchesIdentity(receivers, preferredIdentity)) co_return receivers;
    if (!receivers.empty()) {
      if (!firstSeen) firstSeen = poll;
      std::vector<std::string> current = signature(receivers);
      if (current == previous) {
        ++stable;
        if (poll - *firstSeen >= KXSenderAutomation::kPollsAfterFirstSeen && stable >= KXSenderAutomation::kStablePolls)
          co_return receivers;
      } else {
        stable = 0;
        previous = std::move(current);
      }
    }
    co_await KXSenderAutomation::pause(cancellation_, KXSenderAutomation::kPollInterval);
  }
  co_return service_.discoveredReceivers();
}

QCoro::Task<std::optional<KXConnectionMeasurement>> KXAutomationConnectFlow::selectConnectionPath(
    const KXDiscoveredReceiver& receiver, KXConnectionPathPreference preference) {
  const std::optional<std::string> requestedLocalIP = value({"localip", "local-ip"});
  std::vector<KXConnectionCandidate> candidates;
  for (KXConnectionCandidate& candidate : environment_.candidates(receiver, requestedLocalIP)) {
    if (allows(preference, candidate.kind)) candidates.push_back(std::move(candidate));
  }
  if (candidates.empty()) KXSenderAutomation::say("no candidate interfaces/endpoints for path " + std::string(rawValue(preference)));
  ProbePass pass{environment_.probePort, std::move(candidates), cancellation_, {}};
  std::vector<KXConnectionMeasurement> measurements = co_await pass;
  std::optional<KXConnectionMeasurement> best = KXConnectionDiagnostics::selectBestMeasurement(measurements, preference);
  if (best) {
    KXSenderAutomation::say("selected " + std::string(rawValue(best->candidate.kind)) + " on " + best->candidate.localInterfaceName +
        " at " + formatted("%.3f", best->throughputGbps) + " Gbit/s");
  }
  co_return best;
}

void KXAutomationConnectFlow::apply(const KXConnectionMeasurement& measurement, const KXDiscoveredReceiver& receiver) {
  const KXConnectionCandidate& candidate = measurement.candidate;
  session_->setTransportKind(candidate.kind == KXConnectionPathKind::thunderbolt ? KXTransportKind::thunderboltBridge
                                                                                 : KXTransportKind::networkLink);
  session_->setLocalInterfaceIP(candidate.localIP);
  session_->setReceiverIP(candidate.receiverIP);
  // After the address, whose change handler forgets the hints.
  session_->setReceiverHEVCHints(receiver.supportsHEVCDecode, receiver.supportsHEVCSoftwareDecode);
}

// An address the user named means the network path, unless a direct cable link's subnet holds it.
void KXAutomationConnectFlow::chooseTransportFor(const std::string& address) {
  for (const KXLocalLinkInterface& cable : service_.availableInterfaces(KXTransportKind::thunderboltBridge)) {
    if (KXConnectionDiagnostics::isOnSameIPv4Subnet(cable.ip, cable.netmask, address)) {
      session_->setTransportKind(KXTransportKind::thunderboltBridge);
      session_->setLocalInterfaceIP(cable.ip);
      return;
    }
  }
  const std::vector<KXLocalLinkInterface> networks = service_.availableInterfaces(KXTransportKind::networkLink);
  const bool onNetwork = std::any_of(networks.begin(), networks.end(), [&](const KXLocalLinkInterface& network) {
    return network.ip == session_->localInterfaceIP();
  });
  session_->setTransportKind(KXTransportKind::networkLink);
  if (!onNetwork) session_->setLocalInterfaceIP("");
}

QCoro::Task<KXDisplaySenderSession*> KXAutomationConnectFlow::run() {
  session_ = resolveSession();
  if (!session_) co_return nullptr;
  claim_ = KXAutomationClaims::claim(session_->id());
  service_.refreshLocalInterfaces(true);
  if (std::optional<std::string> transport = value({"transport"}))
    session_->setTransportKind(KXAutomationInput::parseTransport(*transport));

  std::optional<KXConnectionPathPreference> preference;
  if (std::optional<std::string> path = value({"path", "connection-path", "connection"})) {
    preference = parseConnectionPathPreference(*path);
    if (!preference) {
      KXSenderAutomation::say("unknown connection path '" + kzPeerLogText(*path) + "'; aborting connect");
      co_return nullptr;
    }
  }
  const std::optional<std::string> given = value({"receiver"});
  const std::string reference = given && !given->empty() ? *given : "auto";
  const bool automatic = kxAsciiLowercased(reference) == "auto";
  const std::string preferredIdentity = automatic ? session_->selectedReceiverID() : reference;
  const std::vector<KXDiscoveredReceiver> receivers = co_await waitForReceivers(preferredIdentity);
  if (!stillOwnsSession()) co_return nullptr;

  std::optional<KXDiscoveredReceiver> receiver;
  if (!automatic) {
    const auto found = std::find_if(receivers.begin(), receivers.end(),
                                    [&](const KXDiscoveredReceiver& candidate) { return matches(reference, candidate); });
    if (found != receivers.end()) {
      receiver = *found;
    } else if (isPersistedReceiverReference(reference)) {
      KXSenderAutomation::say("requested monitor identity is not available; aborting connect");
      co_return nullptr;
    } else {
      if (!value({"transport"})) chooseTransportFor(reference);
      session_->setReceiverIP(reference);
      session_->setSelectedReceiverID("");
      co_return finish(preference.has_value());
    }
  } else {
    receiver = automaticReceiver(receivers, session_->selectedReceiverID());
    if (!receiver) {
      if (!session_->selectedReceiverID().empty()) {
        KXSenderAutomation::say("preferred monitor unavailable or ambiguous; waiting for that monitor");
      } else if (receivers.size() < 2) {
        KXSenderAutomation::say("no receivers discovered; aborting connect");
      } else {
        KXSenderAutomation::say("multiple receivers discovered and no preferred monitor is selected; waiting for user choice");
      }
      co_return nullptr;
    }
  }
  if (!preference) {
    service_.applyDiscoveredReceiver(*receiver, *session_);
    co_return finish(false);
  }
  const std::optional<KXConnectionMeasurement> measurement = co_await selectConnectionPath(*receiver, *preference);
  if (!stillOwnsSession()) co_return nullptr;
  if (!measurement) {
    KXSenderAutomation::say("no working " + std::string(rawValue(*preference)) + " path" +
        (automatic ? std::string() : " to " + kzPeerLogText(reference)) + "; aborting connect");
    co_return nullptr;
  }
  apply(*measurement, *receiver);
  co_return finish(true);
}

KXDisplaySenderSession* KXAutomationConnectFlow::finish(bool probed) {
  KXDisplaySenderSession& session = *session_;
  if (!probed) {
    const std::optional<std::string> localIP = value({"localip", "local-ip"});
    if (localIP && !localIP->empty()) session.setLocalInterfaceIP(*localIP);
  }
  if (session.localInterfaceIP().empty())
    session.setLocalInterfaceIP(service_.defaultLocalInterfaceIP(session.transportKind()));
  if (std::optional<std::string> mode = value({"mode"})) {
    if (std::optional<KXDisplayCaptureSource> source = KXAutomationInput::parseMode(*mode)) {
      session.setCaptureSource(*source);
    } else {
      KXSenderAutomation::say("unknown mode '" + kzPeerLogText(*mode) + "' (ignored)");
    }
  }
  if (std::optional<std::string> presetWord = value({"preset"})) {
    if (std::optional<KXDisplayCapturePreset> preset = KXAutomationInput::parsePreset(*presetWord)) {
      session.setCapturePreset(*preset);
    } else {
      KXSenderAutomation::say("unknown preset '" + kzPeerLogText(*presetWord) + "' (ignored)");
    }
  }
  if (session.receiverIP().empty()) {
    KXSenderAutomation::say("no receiver IP resolved; aborting connect");
    return nullptr;
  }
  if (session.localInterfaceIP().empty()) {
    KXSenderAutomation::say("no local interface for transport " + std::string(rawValue(session.transportKind())) + "; aborting connect");
    return nullptr;
  }
  KXSenderAutomation::say("connecting to " + kzPeerLogText(session.receiverIP()) + " from " + kzPeerLogText(session.localInterfaceIP()) +
      " via " + std::string(rawValue(session.transportKind())) + " — " +
      std::string(rawValue(session.captureSource())) + "/" + std::string(session.capturePreset().rawValue()));
  session.connect(false);
  return &session;
}

QCoro::Task<KXDisplaySenderSession*> KXSenderAutomation::connect(KXAutomationParameters parameters,
                                                                 std::shared_ptr<KXAutomationCancellation> cancellation) {
  KXAutomationConnectFlow flow(environment(), std::move(parameters), std::move(cancellation));
  co_return co_await flow.run();
}
