// The facts about one session, this machine and its receiver that the configuration checklist reads.
#include <algorithm>

#include "sender/service/display_sender_service.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/local_links.h"
#include "sender/texts/plain_text.h"

namespace {

constexpr auto kLinkDropWindow = std::chrono::seconds(180);

// The usable local links as they are now.
std::vector<KXLocalLinkInterface> currentLocalLinks(const qv::dispatch::Clock& clock) {
  const auto addresses = qv::netif::ipv4Addresses();
  if (!addresses) return {};
  return detectLocalInterfaces(*addresses,
                               [&clock] { return KXConnectionDiagnostics::thunderboltBridgeInterfaceNames(clock.now()); });
}

bool requiresHEVC(const KXDisplaySenderSession& session) {
  if (session.codecPreference() == KXDisplayCodecPreference::hevc) return true;
  return session.codecPreference() == KXDisplayCodecPreference::automatic &&
         session.capturePreset() >= KXDisplayCapturePreset::crisp2160p60;
}

}  // namespace

std::vector<KXConfigurationCheck> KXDisplaySenderService::configurationChecks(
    const KXDisplaySenderSession& session) const {
  const qv::privacy::Grants grants = environment_.privacy->check();
  const std::vector<KXLocalLinkInterface> links = currentLocalLinks(environment_.scheduler->clock());
  const auto isBridge = [](const KXLocalLinkInterface& l) { return l.transportKind == KXTransportKind::thunderboltBridge; };
  const auto& receivers = discovery_.discoveredReceivers;
  const auto receiver = std::find_if(receivers.begin(), receivers.end(), [&](const KXDiscoveredReceiver& r) {
    return r.matchesPersistedIdentity(session.selectedReceiverID());
  });
  const KXInputControlRole role = session.inputControlRole();

  KXConfigurationDiagnosticSnapshot s;
  s.hasScreenRecording = grants.screenCapture;
  s.transportIsThunderbolt = session.transportKind() == KXTransportKind::thunderboltBridge;
  s.localInterfaceName =
      KXConnectionDiagnostics::interfaceName(session.localInterfaceIP(), KXConnectionDiagnostics::currentIPv4Interfaces());
  s.receiverAddress = kxTrimmedText(session.receiverIP());
  s.receiverProfileAvailable = session.receiverSupportsHEVCDecodeHint().has_value();
  s.receiverSupportsHEVC = session.receiverSupportsHEVCDecodeHint();
  s.requiresHEVC = requiresHEVC(session);
  s.cableRate = session.cableTestResult();
  s.requiresSenderInputMonitoring = role == KXInputControlRole::senderMaster;
  s.senderInputMonitoringGranted = grants.inputMonitoring;
  s.requiresSenderAccessibility = role == KXInputControlRole::receiverMaster;
  s.senderAccessibilityGranted = grants.accessibility;
  s.requiresReceiverInputMonitoring = role == KXInputControlRole::receiverMaster;
  s.receiverInputMonitoringGranted = session.receiverInputMonitoringTrustedHint();
  s.requiresReceiverAccessibility = role == KXInputControlRole::senderMaster;
  s.receiverAccessibilityGranted = session.receiverAccessibilityTrustedHint();
  s.thunderboltBridgeAvailable = std::any_of(links.begin(), links.end(), isBridge);
  s.thunderboltBridgeReachesReceiver = receiver != receivers.end() && thunderboltEndpoint(*receiver, links).has_value();
  s.thunderboltStreamMode = session.thunderboltStreamMode();
  s.receiverScaling = session.receiverPanelScaling();
  if (const auto& pixels = session.receiverPanelPixels()) {
    s.streamSize = session.capturePreset().resolvedStreamDimensions(pixels->width, pixels->height, session.captureSource());
  }
  s.panelSize = session.receiverPanelPixels();
  s.recentLinkDrops = static_cast<int>(
      KXConnectionDiagnostics::recentDrops(session.linkDropTimes(), std::chrono::system_clock::now(), kLinkDropWindow)
          .size());
  s.lastLinkDropKind = session.lastLinkDropKind();
  return KXConfigurationDiagnostics::checks(s);
}
