#include "sender/service/receiver_connect_triggers.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "sender/texts/plain_text.h"

namespace {

bool matches(const KXDiscoveredReceiver& receiver, const KXReceiverConnectTriggerCoordinator::SessionCandidate& s) {
  const std::string reference(kxTrimmedText(s.selectedReceiverID));
  if (!reference.empty()) return receiver.matchesPersistedIdentity(reference);
  const std::string_view address = kxTrimmedText(s.receiverIP);
  if (address.empty()) return false;
  for (const std::string* known : {&receiver.preferredIP, &receiver.thunderboltIP, &receiver.usbIP,
                                   &receiver.networkIP, &receiver.ethernetIP, &receiver.wifiIP}) {
    if (*known == address) return true;
  }
  const auto& resolved = receiver.resolvedIPv4Addresses;
  return std::find(resolved.begin(), resolved.end(), address) != resolved.end();
}

}  // namespace

std::vector<KXReceiverConnectTriggerCoordinator::TriggerAction> KXReceiverConnectTriggerCoordinator::actionsToConnect(
    const std::vector<KXDiscoveredReceiver>& receivers, const std::vector<SessionCandidate>& sessions,
    const std::string& localSenderID, bool isEnabled, double now) {
  std::vector<TriggerAction> actions;
  if (!isEnabled) return actions;
  const std::string local = kxAsciiLowercased(kxTrimmedText(localSenderID));
  std::set<QUuid> claimed;
  const auto unclaimed = [&claimed](const SessionCandidate& s) { return !claimed.contains(s.sessionID); };
  for (const KXDiscoveredReceiver& receiver : receivers) {
    const std::string token(kxTrimmedText(receiver.connectRequestToken));
    if (token.empty()) continue;
    const std::string target = kxAsciiLowercased(kxTrimmedText(receiver.connectTargetSenderID));
    if (!target.empty() && (local.empty() || target != local)) continue;
    const std::string key = receiver.stableIdentity();
    if (auto it = lastHandledToken_.find(key); it != lastHandledToken_.end() && it->second == token) continue;
    const bool usePIN = receiver.connectUsesPairingPIN && !target.empty();

    std::vector<const SessionCandidate*> matching;
    for (const SessionCandidate& s : sessions)
      if (matches(receiver, s)) matching.push_back(&s);

    if (!matching.empty()) {
      if (std::any_of(matching.begin(), matching.end(), [](const auto* s) { return s->isBusy; }) ||
          coolingDown(key, now)) {
        recordToken(key, token);
        continue;
      }
      const auto chosen = std::find_if(matching.begin(), matching.end(), [&](const auto* s) { return unclaimed(*s); });
      if (chosen == matching.end()) continue;
      recordToken(key, token);
      recordTrigger(key, now);
      claimed.insert((*chosen)->sessionID);
      actions.push_back(ConnectExisting{(*chosen)->sessionID, usePIN});
      continue;
    }

    // Only a request naming this sender may bind a session of its own choosing.
    if (target.empty()) continue;
    if (coolingDown(key, now)) {
      recordToken(key, token);
      continue;
    }
    std::vector<const SessionCandidate*> free;
    for (const SessionCandidate& s : sessions)
      if (!s.isBusy && unclaimed(s)) free.push_back(&s);
    if (free.empty()) continue;
    const auto unbound = std::find_if(free.begin(), free.end(), [](const auto* s) { return s->selectedReceiverID.empty(); });
    const SessionCandidate* chosen = unbound != free.end() ? *unbound : free.front();
    recordToken(key, token);
    recordTrigger(key, now);
    claimed.insert(chosen->sessionID);
    actions.push_back(BindAndConnect{chosen->sessionID, receiver, usePIN});
  }
  return actions;
}

bool KXReceiverConnectTriggerCoordinator::coolingDown(const std::string& receiver, double now) const {
  const auto it = lastTriggeredAt_.find(receiver);
  return it != lastTriggeredAt_.end() && now - it->second < kCoolDownSeconds;
}

void KXReceiverConnectTriggerCoordinator::recordToken(const std::string& receiver, const std::string& token) {
  lastHandledToken_[receiver] = token;
  lastActedOn_[receiver] = ++sequence_;
  forgetOldest();
}

void KXReceiverConnectTriggerCoordinator::recordTrigger(const std::string& receiver, double now) {
  lastTriggeredAt_[receiver] = now;
  lastActedOn_[receiver] = ++sequence_;
  forgetOldest();
}

void KXReceiverConnectTriggerCoordinator::forgetOldest() {
  while (lastActedOn_.size() > kMaxReceivers) {
    const auto oldest = std::min_element(lastActedOn_.begin(), lastActedOn_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    lastHandledToken_.erase(oldest->first);
    lastTriggeredAt_.erase(oldest->first);
    lastActedOn_.erase(oldest);
  }
}
