#include "sender/service/general_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QClipboard* desktopClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard()
                                                                                 : nullptr;
}

}  // namespace

KXGeneralPasteboard::KXGeneralPasteboard(QObject* parent) : QObject(parent) {
  if (QClipboard* clipboard = desktopClipboard()) {
    connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
      if (mode == QClipboard::Clipboard) ++changeCount_;
    });
  }
}

std::optional<QString> KXGeneralPasteboard::plainText() const {
  QClipboard* clipboard = desktopClipboard();
  if (clipboard == nullptr) return std::nullopt;
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text();
}
