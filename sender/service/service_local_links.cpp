// The local links: the detected list and its refresh, the transports offered, the link a session gets,
// the repair of sessions whose link went, and the links' texts.
#include <algorithm>

#include "sender/service/display_sender_service.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/local_links.h"
#include "sender/texts/localization_store.h"

void KXDisplaySenderService::refreshLocalInterfaces(bool rescanReceivers) {
  std::vector<KXLocalLinkInterface> detected =
      environment_.detectLocalInterfaces ? environment_.detectLocalInterfaces() : std::vector<KXLocalLinkInterface>{};
  const bool listChanged = detected != links_.localInterfaces;
  if (listChanged) {
    links_.localInterfaces = std::move(detected);
    emit localInterfacesChanged();
  }
  if (listChanged || rescanReceivers) restartDiscovery();
  normalizeSessionInterfaces();
  reconcileDiscoveredReceivers(discovery_.discoveredReceivers);
  updateSenderPresenceAdvertisement();
  if (listChanged) {
    for (KXDisplaySenderSession* session : std::vector(sessions_.sessions))
      if (!session->isConnected() && !session->isStreaming()) session->retryAutoReconnectNow("network interfaces changed");
  }
  emit changed();
}

std::optional<KXLocalLinkInterface> KXDisplaySenderService::firstDirectUSBCableInterface() const {
  for (const KXLocalLinkInterface& link : links_.localInterfaces)
    if (link.transportKind == KXTransportKind::networkLink &&
        KXConnectionDiagnostics::isDirectLinkInterface(link.name, link.ip))
      return link;
  return std::nullopt;
}

std::vector<KXLocalLinkInterface> KXDisplaySenderService::availableInterfaces(KXTransportKind kind) const {
  std::vector<KXLocalLinkInterface> out;
  std::copy_if(links_.localInterfaces.begin(), links_.localInterfaces.end(), std::back_inserter(out),
               [kind](const KXLocalLinkInterface& link) { return link.transportKind == kind; });
  return out;
}

std::vector<KXTransportKind> KXDisplaySenderService::availableTransportKinds() const {
  std::vector<KXTransportKind> kinds{KXTransportKind::thunderboltBridge};
  if (environment_.addonStore->isCapabilityEnabled(KXAddonCapability::networkLink))
    kinds.push_back(KXTransportKind::networkLink);
  return kinds;
}

std::optional<KXLocalLinkInterface> KXDisplaySenderService::suggestedInterfaceForNewSession(KXTransportKind kind) const {
  const std::vector<KXLocalLinkInterface> links = availableInterfaces(kind);
  if (links.empty()) return std::nullopt;
  std::vector<std::string> taken;
  for (const KXDisplaySenderSession* session : sessions_.sessions)
    if (session->transportKind() == kind && !session->localInterfaceIP().empty())
      taken.push_back(session->localInterfaceIP());
  for (const KXLocalLinkInterface& link : links)
    if (std::find(taken.begin(), taken.end(), link.ip) == taken.end()) return link;
  return links.front();
}

std::string KXDisplaySenderService::defaultLocalInterfaceIP(KXTransportKind kind) const {
  // The suggestion is absent only when no link of the kind is there.
  const std::optional<KXLocalLinkInterface> suggested = suggestedInterfaceForNewSession(kind);
  return suggested ? suggested->ip : std::string();
}

void KXDisplaySenderService::normalizeSessionInterfaces() {
  // Before the network is up nothing is detected; clearing every session's link then would lose each
  // session's chosen link at the next save.
  if (links_.localInterfaces.empty()) return;
  for (KXDisplaySenderSession* session : sessions_.sessions) {
    const KXTransportKind kind =
        migratedTransportKind(session->transportKind(), session->localInterfaceIP(), links_.localInterfaces);
    if (kind != session->transportKind()) session->setTransportKind(kind);
    const std::vector<KXLocalLinkInterface> links = availableInterfaces(kind);
    const bool present = std::any_of(links.begin(), links.end(),
                                     [&](const auto& link) { return link.ip == session->localInterfaceIP(); });
    if (session->localInterfaceIP().empty() || !present) session->setLocalInterfaceIP(defaultLocalInterfaceIP(kind));
  }
}

void KXDisplaySenderService::transportDidChange(KXDisplaySenderSession& session) {
  session.setLocalInterfaceIP(defaultLocalInterfaceIP(session.transportKind()));
  const auto& receivers = discovery_.discoveredReceivers;
  const auto receiver = std::find_if(receivers.begin(), receivers.end(), [&](const KXDiscoveredReceiver& r) {
    return r.matchesPersistedIdentity(session.selectedReceiverID());
  });
  if (receiver != receivers.end()) {
    std::string address;
    const auto endpoint = session.transportKind() == KXTransportKind::thunderboltBridge
                              ? thunderboltEndpoint(*receiver, links_.localInterfaces)
                              : std::nullopt;
    if (endpoint) {
      session.setLocalInterfaceIP(endpoint->local.ip);
      address = endpoint->receiverIP;
    } else {
      address = receiver->ip(session.transportKind(), session.localInterfaceIP());
    }
    session.setReceiverIP(address);
  }
  emit changed();
}

std::string KXDisplaySenderService::localInterfaceSummaryText() const {
  if (links_.localInterfaces.empty()) return KXLocalizationStore::shared().string("sender.option.not_detected", language());
  std::string text;
  for (const KXLocalLinkInterface& link : links_.localInterfaces)
    text += (text.empty() ? "" : "   ") + link.displayText(language());
  return text;
}

std::string KXDisplaySenderService::interfaceDisplayText(const std::string& ip) const {
  for (const KXLocalLinkInterface& link : links_.localInterfaces)
    if (link.ip == ip) return link.displayText(language());
  return ip;
}
