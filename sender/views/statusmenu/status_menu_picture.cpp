// The status menu's picture choices for one session: the hint to switch to a lighter picture while the
// encoder cannot keep up, and the Picture submenu with the six choices and the two sources. A choice the
// session already has changes nothing (no reconnect).
#include <QMenu>
#include <QPointer>

#include "sender/service/display_sender_service.h"
#include "sender/texts/kz_ui_text.h"
#include "sender/views/statusmenu/menu_symbols.h"
#include "sender/views/statusmenu/picture_choice.h"
#include "sender/views/statusmenu/status_item_controller.h"

namespace {

// Offered while the encoder cannot keep up.
constexpr KXDisplayCapturePreset kSmootherPreset = KXDisplayCapturePreset::retina4k60;

using SessionRef = QPointer<KXDisplaySenderSession>;

}  // namespace

void KXDisplaySenderStatusItemController::addEncoderHint(KXDisplaySenderSession& session, QMenu& menu) {
  if (!session.encoderStruggling()) return;
  const std::string label = KZPictureChoice::plainLabel(kSmootherPreset, isChinese());
  const std::string title =
      isChinese() ? "这台 Mac 来不及编码每一帧，换成「" + label + "」更顺"
                  : KZUIText::format(
                        KZUIText::translate("This Mac can't encode every frame. Switch to %@", KZUIText::current()),
                        {label});
  // Asked for even when the session already has it: the encoder's trouble is the reason to reconnect.
  actionItem(menu, title, false, kWarningSymbol, [ref = SessionRef(&session)] {
    if (ref) ref->changePicture(kSmootherPreset, std::nullopt);
  });
}

void KXDisplaySenderStatusItemController::addPictureMenuItem(KXDisplaySenderSession& session, QMenu& menu) {
  QMenu* picture = submenu(menu, translated("Picture", "画面"));
  picture->menuAction()->setProperty("symbol", kPictureSymbol);
  picture->setIcon(kxMenuSymbolIcon(kPictureSymbol));
  const SessionRef ref(&session);
  if (session.encoderStruggling()) {
    const std::string label = KZPictureChoice::plainLabel(kSmootherPreset, isChinese());
    disabledItem(*picture, isChinese() ? "这台 Mac 上「" + label + "」更顺"
                                       : KZUIText::format(KZUIText::translate("%@ runs smoother on this Mac",
                                                                              KZUIText::current()),
                                                          {label}));
  }
  for (const KZPictureChoice& choice : KZPictureChoice::all()) {
    const std::string title(isChinese() ? choice.shortChinese : choice.shortEnglish);
    actionItem(*picture, title, choice.preset == session.capturePreset(), nullptr, [ref, preset = choice.preset] {
      if (ref && ref->capturePreset() != preset) ref->changePicture(preset, std::nullopt);
    });
  }
  picture->addSeparator();
  const std::pair<KXDisplayCaptureSource, std::pair<const char*, const char*>> sources[] = {
      {KXDisplayCaptureSource::extendedDesktop, {"Extended Display", "扩展副屏（独立桌面）"}},
      {KXDisplayCaptureSource::desktopMirror, {"Mirror Main Display", "镜像主屏"}},
  };
  for (const auto& [source, titles] : sources) {
    actionItem(*picture, isChinese() ? titles.second : titles.first, source == session.captureSource(), nullptr,
               [ref, source = source] {
                 if (ref && ref->captureSource() != source) ref->changePicture(std::nullopt, source);
               });
  }
  if (session.isConnected()) {
    picture->addSeparator();
    disabledItem(*picture, translated("Changing reconnects; the picture pauses for a moment.",
                                      "更改后会重新连接，画面停一两秒。"));
  }
  menu.addMenu(picture);
}

