// Binding sessions to discovered receivers: the path choice, the discovery handler, the reconciliation,
// the reconnect retry when receivers appear and the settle that holds back the offline fallback.
#include <QPointer>
#include <algorithm>
#include <set>

#include "sender/service/display_sender_service.h"
#include "sender/service/types/local_links.h"
#include "sender/texts/plain_text.h"

namespace {

bool linkLocal(const std::string& ip) { return ip.starts_with("169.254."); }

const KXDiscoveredReceiver* firstMatching(const std::vector<KXDiscoveredReceiver>& receivers,
                                          const std::string& reference) {
  const auto it = std::find_if(receivers.begin(), receivers.end(),
                               [&](const KXDiscoveredReceiver& r) { return r.matchesPersistedIdentity(reference); });
  return it == receivers.end() ? nullptr : &*it;
}

std::vector<KXDiscoveredReceiver> unclaimed(const std::vector<KXDiscoveredReceiver>& receivers,
                                            const std::set<std::string>& claimed) {
  std::vector<KXDiscoveredReceiver> out;
  for (const KXDiscoveredReceiver& r : receivers)
    if (std::none_of(claimed.begin(), claimed.end(), [&](const auto& ref) { return r.matchesPersistedIdentity(ref); }))
      out.push_back(r);
  return out;
}

}  // namespace

void KXDisplaySenderService::choosePath(const KXDiscoveredReceiver& receiver, KXDisplaySenderSession& session) {
  const auto bind = [&session](KXTransportKind kind, const std::string& local, const std::string& remote) {
    session.setTransportKind(kind);
    session.setLocalInterfaceIP(local);
    session.setReceiverIP(remote);
  };
  if (const auto endpoint = thunderboltEndpoint(receiver, links_.localInterfaces)) {
    return bind(KXTransportKind::thunderboltBridge, endpoint->local.ip, endpoint->receiverIP);
  }
  const std::string cable = !receiver.usbIP.empty() ? receiver.usbIP
                            : linkLocal(receiver.preferredIP) ? receiver.preferredIP
                                                              : std::string();
  if (!cable.empty()) {
    if (const auto local = firstDirectUSBCableInterface()) return bind(KXTransportKind::networkLink, local->ip, cable);
  }
  const std::string lan = receiver.networkIP.empty() ? receiver.preferredIP : receiver.networkIP;
  if (!lan.empty() && !linkLocal(lan)) {
    if (const auto local = bestLANInterface(lan, availableInterfaces(KXTransportKind::networkLink)))
      return bind(KXTransportKind::networkLink, local->ip, lan);
  }
  session.setReceiverIP(receiver.ip(session.transportKind(), session.localInterfaceIP()));
  if (session.localInterfaceIP().empty()) session.setLocalInterfaceIP(defaultLocalInterfaceIP(session.transportKind()));
}

void KXDisplaySenderService::bindReceiver(const KXDiscoveredReceiver& receiver, KXDisplaySenderSession& session,
                                          bool inPlace) {
  migrateReceiverPreferences(receiver);
  session.setSelectedReceiverID(receiver.stableIdentity());
  choosePath(receiver, session);
  session.setReceiverHEVCHints(receiver.supportsHEVCDecode, receiver.supportsHEVCSoftwareDecode);
  restoreCodecPreference(receiver, session, !inPlace);
  if (!inPlace) restoreDisplayProfile(session);
  if (environment_.adoptDirectCableSettings)
    environment_.adoptDirectCableSettings(session, receiver.panelWidth, receiver.panelHeight);
}

void KXDisplaySenderService::applyDiscoveredReceiver(const KXDiscoveredReceiver& receiver,
                                                     KXDisplaySenderSession& session) {
  bindReceiver(receiver, session, false);
  emit changed();
}

void KXDisplaySenderService::handleDiscoveredReceivers(const std::vector<KXDiscoveredReceiver>& receivers) {
  discovery_.discoveredReceivers = receivers;
  emit discoveredReceiversChanged();
  reconcileDiscoveredReceivers(receivers);
  // The language push to receivers without a session has nothing to send (see service_language_push.cpp).
  handleReceiverConnectTriggers(receivers);
  if (!receivers.empty()) retryPendingReconnects("Receiver found", &receivers);
  emit changed();
}

void KXDisplaySenderService::reconcileDiscoveredReceivers(const std::vector<KXDiscoveredReceiver>& receivers) {
  if (receivers.empty()) return;
  const std::vector<KXDisplaySenderSession*> sessions = sessions_.sessions;
  const auto active = [](const KXDisplaySenderSession* s) { return s->isConnected() || s->isStreaming(); };
  std::set<std::string> claimed;
  for (const KXDisplaySenderSession* session : sessions) {
    const std::string& reference = session->selectedReceiverID();
    if (!reference.empty() && (active(session) || firstMatching(receivers, reference))) claimed.insert(reference);
  }
  for (KXDisplaySenderSession* session : sessions) {
    if (active(session)) continue;
    const std::string reference = session->selectedReceiverID();
    if (!reference.empty()) {
      if (const KXDiscoveredReceiver* receiver = firstMatching(receivers, reference)) {
        const KXDiscoveredReceiver current = *receiver;
        bindReceiver(current, *session, true);
        claimed.insert(current.stableIdentity());
      } else if (discovery_.allowOfflineSelectionFallback) {
        if (const auto fallback = fallbackReceiverForOfflineSelection(reference, receivers, claimed)) {
          applyDiscoveredReceiver(*fallback, *session);
          claimed.insert(fallback->stableIdentity());
        }
      }
      continue;
    }
    if (!kxTrimmedText(session->receiverIP()).empty()) continue;  // an address typed by hand
    if (const auto pick = preferredDiscoveredReceiver(unclaimed(receivers, claimed))) {
      applyDiscoveredReceiver(*pick, *session);
      claimed.insert(pick->stableIdentity());
    }
  }
}

void KXDisplaySenderService::retryPendingReconnects(const std::string& reason,
                                                    const std::vector<KXDiscoveredReceiver>* receivers) {
  for (KXDisplaySenderSession* session : std::vector(sessions_.sessions)) {
    if (session->isConnected() || session->isStreaming()) continue;
    if (receivers) {
      const std::string& reference = session->selectedReceiverID();
      if (reference.empty() || !firstMatching(*receivers, reference)) continue;
    }
    session->retryAutoReconnectNow(reason);
  }
}

void KXDisplaySenderService::scheduleOfflineSelectionFallbackSettle() {
  if (discovery_.offlineFallbackSettle) environment_.scheduler->cancel(*discovery_.offlineFallbackSettle);
  discovery_.allowOfflineSelectionFallback = false;
  discovery_.offlineFallbackSettle =
      environment_.scheduler->schedule(kOfflineFallbackSettle, [self = QPointer(this)] {
        if (!self) return;
        self->discovery_.offlineFallbackSettle.reset();
        self->discovery_.allowOfflineSelectionFallback = true;
        self->reconcileDiscoveredReceivers(self->discovery_.discoveredReceivers);
      });
}

void KXDisplaySenderService::restartDiscovery() {
  scheduleOfflineSelectionFallbackSettle();
  if (!discovery_.receiverDiscovery) return;
  discovery_.receiverDiscovery->stop();
  discovery_.receiverDiscovery->start();
}
