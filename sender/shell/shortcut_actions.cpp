#include "sender/shell/shortcut_actions.h"

#include <QPointer>
#include <algorithm>

#include "sender/session/display_sender_session.h"
#include "sender/service/display_sender_service.h"
#include "sender/shell/sender_automation.h"
#include "sender/shell/shortcut_targets.h"

namespace {

KZStatusAnswer answer(const KXDisplaySenderService& service, const KXDisplaySenderSession& session) {
  return {session.isConnected(), KZShortcutTargets::statusLine(service, session)};
}

}  // namespace

QCoro::Task<KZStatusAnswer> KZShortcutActions::connect(KXDisplaySenderService& service, IMac imac) {
  QPointer<KXDisplaySenderSession> session(&KZShortcutTargets::session(service, imac));
  if (session->isConnected()) co_return answer(service, *session);
  const bool connected = co_await KXSenderAutomation::connectForShortcut(session);
  // The session may have been removed during the wait.
  if (!connected || session.isNull()) throw KZShortcutError(KZShortcutError::Case::couldNotConnect);
  co_return answer(service, *session);
}

void KZShortcutActions::disconnect(KXDisplaySenderService& service, const IMac& imac) {
  if (!imac) {
    KXSenderAutomation::cancelContinuousConnectTask();
    service.stopAll(KXDisplaySenderSession::kReasonUserStop);
    return;
  }
  KXDisplaySenderSession& session = KZShortcutTargets::session(service, imac);
  KXSenderAutomation::cancelContinuousConnectTask();
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
}

KZStatusAnswer KZShortcutActions::status(KXDisplaySenderService& service, const IMac& imac) {
  return answer(service, KZShortcutTargets::session(service, imac));
}

void KZShortcutActions::setPicture(KXDisplaySenderService& service, KZPictureIntentChoice picture, const IMac& imac) {
  KXDisplaySenderSession& session = KZShortcutTargets::session(service, imac);
  const KXDisplayCapturePreset preset = KZIntentChoices::capturePreset(picture);
  if (preset != session.capturePreset()) session.changePicture(preset, std::nullopt);
}

void KZShortcutActions::setDisplayMode(KXDisplaySenderService& service, KZDisplayModeIntentChoice mode,
                                       const IMac& imac) {
  KXDisplaySenderSession& session = KZShortcutTargets::session(service, imac);
  const KXDisplayCaptureSource source = KZIntentChoices::captureSource(mode);
  if (source != session.captureSource()) session.changePicture(std::nullopt, source);
}

void KZShortcutActions::setBrightness(KXDisplaySenderService& service, double percent, const IMac& imac) {
  KXDisplaySenderSession& session = KZShortcutTargets::session(service, imac);
  session.setBrightness(std::clamp(percent, 0.0, 100.0) / 100.0);
  session.sendBrightnessUpdate();
}

void KZShortcutActions::switchScreen(KXDisplaySenderService& service, KZIMacViewIntentChoice view, const IMac& imac) {
  KXDisplaySenderSession& session = KZShortcutTargets::session(service, imac);
  if (!session.isConnected()) throw KZShortcutError(KZShortcutError::Case::notConnected);
  if (!session.receiverSupportsOwnDesktop()) throw KZShortcutError(KZShortcutError::Case::ownDesktopUnsupported);
  session.showIMacOwnDesktop(KZIntentChoices::showsOwnDesktop(view, session.imacShowsOwnDesktop()));
}
