// The status menu's block for one session: a full block for each connected session (what the receiver
// does, the hints, brightness, Night Shift and True Tone, the picture, the receiver's keyboard and
// trackpad), and a short one for the first session while none is connected. Every action holds the session
// weakly and does nothing once it is gone.
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include "sender/service/display_sender_service.h"
#include "sender/texts/kz_ui_text.h"
#include "sender/views/statusmenu/menu_symbols.h"
#include "sender/views/statusmenu/menu_toggle_row.h"
#include "sender/views/statusmenu/status_item_controller.h"
#include "sender/views/statusmenu/status_menu_labels.h"
#include "sender/views/statusmenu/status_menu_text.h"

namespace {


using SessionRef = QPointer<KXDisplaySenderSession>;

}  // namespace

void KXDisplaySenderStatusItemController::addSessionBlock(QMenu& menu, KXDisplaySenderSession& session) {
  menu.addSeparator();
  addHeader(session, menu);
  addHints(session, menu);
  addSliderItem(menu, "sun.min.fill", "sun.max.fill", KXStatusMenuLabels::brightness(service_.language()),
                session.brightness(), [ref = SessionRef(&session)](double value) {
                  if (ref) ref->setBrightness(value);  // sends the update
                });
  addToggleRow(session, menu);
  addPictureMenuItem(session, menu);
  addIMacInputSharingItem(session, menu);
}

void KXDisplaySenderStatusItemController::addOfflineBlock(QMenu& menu, KXDisplaySenderSession& session) {
  menu.addSeparator();
  addDisconnectedHints(session, menu);
  addPictureMenuItem(session, menu);
  addIMacInputSharingItem(session, menu);
}

void KXDisplaySenderStatusItemController::addDisconnectedHints(KXDisplaySenderSession& session, QMenu& menu) {
  const std::vector<std::string>& vpn = session.vpnInterfacesAtLastFailure();
  if (vpn.empty()) return;
  disabledItem(menu, KZStatusMenuText::vpnHint(vpn, isChinese()), kWarningSymbol);
}

void KXDisplaySenderStatusItemController::addHeader(KXDisplaySenderSession& session, QMenu& menu) {
  const std::string name = session.receiverDisplayName();
  disabledItem(menu, KZStatusMenuText::headerTitle(name, session.isStreaming(), session.imacShowsOwnDesktop(),
                                                   session.imacOwnDesktopPromptReason(), isChinese()));
  QAction* detail = disabledItem(menu, KZStatusMenuText::detailLine(session, isChinese()));
  liveDetailItems_.emplace_back(detail, &session);
  if (!session.receiverSupportsOwnDesktop() || !session.isStreaming()) return;
  const bool ownDesktop = session.imacShowsOwnDesktop();
  QAction* item = actionItem(menu, KZStatusMenuText::ownDesktopAction(name, ownDesktop, isChinese()), false,
                             ownDesktop ? kPictureSymbol : "desktopcomputer", [ref = SessionRef(&session)] {
                               if (ref) ref->showIMacOwnDesktop(!ref->imacShowsOwnDesktop());
                             });
  item->setToolTip(QString::fromStdString(
      translated("Or press ⌘F2 on the iMac’s keyboard", "在 iMac 的键盘上按 ⌘F2 也能切换")));
}

void KXDisplaySenderStatusItemController::addHints(KXDisplaySenderSession& session, QMenu& menu) {
  addEncoderHint(session, menu);
  if (session.isStreaming() && environment_.remoteDesktopViewerRunning()) {
    disabledItem(menu,
                 translated("Screen Sharing is open: if it shows this iMac, the picture repeats inside itself. "
                            "Close it to use the iMac directly.",
                            "「屏幕共享」开着：如果在用它看这台 iMac，画面会无限重复。直接用 iMac 时请关掉它。"),
                 kWarningSymbol);
  }
}

void KXDisplaySenderStatusItemController::addToggleRow(KXDisplaySenderSession& session, QMenu& menu) {
  const KXDisplaySenderLanguage language = service_.language();
  const auto word = [language](bool on) {
    return on ? KXStatusMenuLabels::onWord(language) : KXStatusMenuLabels::offWord(language);
  };
  std::vector<KXMenuToggleSpec> toggles;
  if (session.receiverSupportsNightShift()) {
    toggles.push_back({"sun.lefthalf.filled", KXStatusMenuLabels::nightShift(language), word(session.nightShiftEnabled()),
                     session.nightShiftEnabled(), [ref = SessionRef(&session)](bool on) {
                       if (ref) ref->setNightShiftEnabled(on);
                     }});
  }
  if (session.receiverSupportsTrueTone()) {
    toggles.push_back({"sun.max.fill", KXStatusMenuLabels::trueTone(language), word(session.trueToneEnabled()),
                     session.trueToneEnabled(), [ref = SessionRef(&session)](bool on) {
                       if (ref) ref->setTrueToneEnabled(on);
                     }});
  }
  if (toggles.empty()) return;
  auto* row = new KXMenuToggleRowView(std::move(toggles), kToggleRowWidth, kToggleRowInset);
  row->onWord = QString::fromStdString(KXStatusMenuLabels::onWord(language));
  row->offWord = QString::fromStdString(KXStatusMenuLabels::offWord(language));
  auto* item = new QWidgetAction(&menu);
  item->setDefaultWidget(row);
  menu.addAction(item);
}

void KXDisplaySenderStatusItemController::addIMacInputSharingItem(KXDisplaySenderSession& session, QMenu& menu) {
  const bool wasOn = session.inputControlRole() == KXInputControlRole::receiverMaster;
  KXDisplaySenderService& service = service_;
  actionItem(menu, translated("Use the iMac's Keyboard and Trackpad Too", "同时使用 iMac 的键盘和触控板"), wasOn,
             "keyboard", [ref = SessionRef(&session), &service, wasOn] {
               if (!ref) return;
               if (wasOn) {
                 service.setInputControlRole(KXInputControlRole::off, *ref);
                 return;
               }
               if (!service.enableAddon(KXAddonCapability::inputDockstation)) return;
               service.setInputControlRole(KXInputControlRole::receiverMaster, *ref);
               service.requestAccessibilityPermissionIfUntrusted();
             });
}
