#include "sender/shell/shortcut_targets.h"

#include <algorithm>

#include "sender/session/display_sender_session.h"
#include "sender/service/display_sender_service.h"
#include "sender/shell/status_menu_text.h"
#include "sender/texts/kz_ui_text.h"
#include "sender/texts/plain_text.h"

KZShortcutError::KZShortcutError(Case which) : std::runtime_error(message(which)), which_(which) {}

const char* KZShortcutError::message(Case which) {
  switch (which) {
    case Case::noIMac:
      return "No iMac is set up in Quorvastine yet. Open Quorvastine and connect once.";
    case Case::unknownIMac:
      return "That iMac is no longer set up in Quorvastine.";
    case Case::notConnected:
      return "The iMac is not connected. Connect it first.";
    case Case::couldNotConnect:
      return "Quorvastine could not connect to the iMac. Check that Quorvastine Receiver is open on it.";
    case Case::ownDesktopUnsupported:
      return "Update Quorvastine Receiver on the iMac to switch it to its own desktop.";
  }
  return "";
}

std::string KZShortcutTargets::entityID(const KXDisplaySenderSession& session) {
  return session.id().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::vector<KZIMacEntity> KZShortcutTargets::entities(const KXDisplaySenderService& service) {
  std::vector<KZIMacEntity> result;
  for (const KXDisplaySenderSession* session : service.sessions())
    result.push_back({entityID(*session), name(service, *session)});
  return result;
}

std::vector<KZIMacEntity> KZShortcutTargets::entities(const KXDisplaySenderService& service,
                                                      const std::vector<std::string>& ids) {
  std::vector<KZIMacEntity> result = entities(service);
  std::erase_if(result, [&](const KZIMacEntity& entity) {
    return std::find(ids.begin(), ids.end(), entity.id) == ids.end();
  });
  return result;
}

std::string KZShortcutTargets::name(const KXDisplaySenderService& service, const KXDisplaySenderSession& session) {
  const std::string text(kxTrimmedText(session.receiverDisplayName()));
  if (!text.empty()) return text;
  return service.sessionTitle(session);
}

KXDisplaySenderSession& KZShortcutTargets::session(const KXDisplaySenderService& service,
                                                   const std::optional<std::string>& id) {
  const std::vector<KXDisplaySenderSession*>& sessions = service.sessions();
  if (id) {
    const auto found = std::find_if(sessions.begin(), sessions.end(),
                                    [&](const KXDisplaySenderSession* session) { return entityID(*session) == *id; });
    if (found == sessions.end()) throw KZShortcutError(KZShortcutError::Case::unknownIMac);
    return **found;
  }
  if (sessions.empty()) throw KZShortcutError(KZShortcutError::Case::noIMac);
  const auto connected = std::find_if(sessions.begin(), sessions.end(),
                                      [](const KXDisplaySenderSession* session) { return session->isConnected(); });
  return connected != sessions.end() ? **connected : *sessions.front();
}

std::string KZShortcutTargets::statusLine(const KXDisplaySenderService& service, const KXDisplaySenderSession& session) {
  const bool isChinese = service.language() == KXDisplaySenderLanguage::chinese;
  const std::string sessionName = name(service, session);
  if (session.isConnected()) {
    return KZStatusMenuText::headerTitle(sessionName, session.isStreaming(), session.imacShowsOwnDesktop(),
                                         std::nullopt, isChinese) +
           " · " + KZStatusMenuText::detailLine(session, isChinese);
  }
  if (isChinese) return sessionName + " 没有连接";
  return KZUIText::format(KZUIText::translate("%@ is not connected", KZUIText::current()), {sessionName});
}
