// Receivers' connect requests turned into session connects, and this sender's presence record.
#include <algorithm>
#include <variant>

#include "platform/log/log.h"
#include "sender/service/display_sender_service.h"

namespace {

const qv::log::Logger& connectionLog() {
  static const qv::log::Logger instance("com.quorvastine.sender", "connection");
  return instance;
}

}  // namespace

bool KXDisplaySenderService::sessionHoldsLink(const KXDisplaySenderSession& session) const {
  return session.isConnected() || session.isStreaming() || session.isCableTesting() || session.holdsConnection();
}

std::string KXDisplaySenderService::senderPresenceID() const {
  return discovery_.identityStore ? discovery_.identityStore->senderPresenceID() : std::string();
}

bool KXDisplaySenderService::handleReceiverConnectTriggers(const std::vector<KXDiscoveredReceiver>& receivers) {
  if (!allowReceiverConnectTrigger() || receivers.empty() || sessions_.sessions.empty()) return false;
  std::vector<KXReceiverConnectTriggerCoordinator::SessionCandidate> candidates;
  for (const KXDisplaySenderSession* session : sessions_.sessions)
    candidates.push_back({session->id(), session->selectedReceiverID(), session->receiverIP(), sessionHoldsLink(*session)});
  const auto actions = discovery_.connectTriggers.actionsToConnect(
      receivers, candidates, senderPresenceID(), allowReceiverConnectTrigger(),
      environment_.scheduler->clock().uptimeSeconds());
  bool connected = false;
  for (const auto& action : actions) {
    const QUuid id = std::visit([](const auto& a) { return a.sessionID; }, action);
    const bool usePIN = std::visit([](const auto& a) { return a.useLocalPairingPIN; }, action);
    const auto& list = sessions_.sessions;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto* s) { return s->id() == id; });
    if (it == list.end()) continue;
    KXDisplaySenderSession& session = **it;
    const auto* bind = std::get_if<KXReceiverConnectTriggerCoordinator::BindAndConnect>(&action);
    if (bind) applyDiscoveredReceiver(bind->receiver, session);
    if (session.localInterfaceIP().empty()) session.setLocalInterfaceIP(defaultLocalInterfaceIP(session.transportKind()));
    if (usePIN) session.setPairingPIN(localPairingPIN());
    connectionLog().notice("discovery: receiver triggered connect for session target=" + session.receiverIP() +
                           " useLocalPIN=" + (usePIN ? "true" : "false"));
    session.connect(true);
    connected = true;
    emit receiverConnectTriggered(&session, bind != nullptr, usePIN);
  }
  return connected;
}

void KXDisplaySenderService::updateSenderPresenceAdvertisement() {
  if (!discovery_.presence) return;
  const auto& links = links_.localInterfaces;
  std::string address;
  const auto bridge = std::find_if(links.begin(), links.end(), [](const KXLocalLinkInterface& link) {
    return link.transportKind == KXTransportKind::thunderboltBridge;
  });
  const auto routable = std::find_if(links.begin(), links.end(),
                                     [](const KXLocalLinkInterface& link) { return !link.ip.starts_with("169.254."); });
  if (bridge != links.end()) {
    address = bridge->ip;
  } else if (const auto cable = firstDirectUSBCableInterface()) {
    address = cable->ip;
  } else if (routable != links.end()) {
    address = routable->ip;
  } else if (!links.empty()) {
    address = links.front().ip;
  }
  const bool busy = anyConnected() || std::any_of(sessions_.sessions.begin(), sessions_.sessions.end(),
                                                  [](const auto* s) { return s->holdsConnection(); });
  const std::string name = discovery_.hostName ? discovery_.hostName() : std::string();
  discovery_.presence->update(allowReceiverConnectTrigger(), senderPresenceID(), name, address, busy);
}
