// Who drives whom: the input control role moved between sessions, and the one relay controller wired to
// the session that holds senderMaster.
#include <QPointer>
#include <algorithm>

#include "sender/link/wire/cursor_input_packets.h"
#include "sender/service/display_sender_service.h"

namespace {

constexpr const char* kInputActivityReason = "Quorvastine Input Dockstation active";

std::vector<KXDisplaySenderSession*> switchCandidates(const std::vector<KXDisplaySenderSession*>& sessions) {
  std::vector<KXDisplaySenderSession*> out;
  std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(out),
               [](auto* s) { return s->isConnected() || s->isStreaming(); });
  return out;
}

// The candidate `direction` steps from `holder` (wrapping around); none when there is no other.
KXDisplaySenderSession* switchTarget(const std::vector<KXDisplaySenderSession*>& candidates,
                                     const KXDisplaySenderSession* holder, int direction) {
  if (candidates.size() < 2) return nullptr;
  const auto at = std::find(candidates.begin(), candidates.end(), holder);
  if (at == candidates.end()) return nullptr;
  const std::size_t n = candidates.size();
  const std::size_t step = direction < 0 ? n - 1 : 1;
  KXDisplaySenderSession* target = candidates[(static_cast<std::size_t>(at - candidates.begin()) + step) % n];
  return target == holder ? nullptr : target;
}

}  // namespace

void KXDisplaySenderService::setInputControlRole(KXInputControlRole role, KXDisplaySenderSession& session) {
  for (KXDisplaySenderSession* s : sessions_.sessions) {
    if (s->id() == session.id()) {
      s->setInputControlRole(role);
    } else if (role != KXInputControlRole::off) {
      s->setInputControlRole(KXInputControlRole::off);
    }
  }
  updateInputRelayController();
  sendInputControlModeToConnectedSessions();
  emit changed();
}

void KXDisplaySenderService::switchSenderMasterTarget(int direction) {
  const std::vector<KXDisplaySenderSession*> candidates = switchCandidates(sessions_.sessions);
  const auto holder = std::find_if(candidates.begin(), candidates.end(),
                                   [](auto* s) { return s->inputControlRole() == KXInputControlRole::senderMaster; });
  if (holder == candidates.end()) return;
  KXDisplaySenderSession* target = switchTarget(candidates, *holder, direction);
  if (target == nullptr) return;
  for (KXDisplaySenderSession* s : sessions_.sessions)
    s->setInputControlRole(s == target ? KXInputControlRole::senderMaster : KXInputControlRole::off);
  updateInputRelayController();
  sendInputControlModeToConnectedSessions();
  emit changed();
}

void KXDisplaySenderService::switchReceiverMasterTarget(KXDisplaySenderSession& session, int direction) {
  KXDisplaySenderSession* target = switchTarget(switchCandidates(sessions_.sessions), &session, direction);
  if (target == nullptr) return;
  for (KXDisplaySenderSession* s : sessions_.sessions)
    s->setInputControlRole(s == target ? KXInputControlRole::receiverMaster : KXInputControlRole::off);
  updateInputRelayController();
  sendInputControlModeToConnectedSessions();
  emit changed();
}

void KXDisplaySenderService::sendInputControlModeToConnectedSessions() {
  for (KXDisplaySenderSession* session : sessions_.sessions)
    if (session->isConnected()) session->sendInputControlModeUpdate();
}

// Re-wired only when the holder, its gesture mode or the capability changes: re-installing the monitors
// on every session notice would lose the events in between and could leave a key held on the receiver.
void KXDisplaySenderService::updateInputRelayController() {
  const auto& list = sessions_.sessions;
  const auto holder = std::find_if(list.begin(), list.end(),
                                   [](auto* s) { return s->inputControlRole() == KXInputControlRole::senderMaster; });
  if (environment_.addonStore->isCapabilityEnabled(KXAddonCapability::inputDockstation) && holder != list.end()) {
    startClipboardMonitoringIfNeeded();
    if (input_.wiring != KXInputRelayWiring{(*holder)->id(), (*holder)->inputGestureMode()})
      wireInputRelayController(**holder);
    return;
  }
  if (input_.wiring) {
    input_.inputRelayController->stop();
    input_.wiring.reset();
  }
  stopClipboardMonitoring();
}

void KXDisplaySenderService::wireInputRelayController(KXDisplaySenderSession& holder) {
  KXInputRelayController& controller = *input_.inputRelayController;
  controller.stop();
  controller.gestureMode = holder.inputGestureMode();
  controller.handler = [self = QPointer(this), session = QPointer(&holder)](const KXMonitorInputEvent& event) {
    if (!self || !session || !session->isConnected()) return;
    session->send(KXMonitorProtocol::makeInputEventPacket(event));
  };
  controller.switchHandler = [self = QPointer(this)](int direction) {
    if (self) self->switchSenderMasterTarget(direction);
  };
  controller.deactivateHandler = [self = QPointer(this), session = QPointer(&holder)] {
    if (self && session) self->setInputControlRole(KXInputControlRole::off, *session);
  };
  controller.activityToken = environment_.beginActivity(kInputActivityReason);
  controller.installKeyboardMonitors();
  controller.installMouseMonitors();
  controller.installScrollMonitors();
  input_.wiring = KXInputRelayWiring{holder.id(), holder.inputGestureMode()};
}
