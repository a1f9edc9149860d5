#include "sender/views/displays/displays_settings.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace KZDisplaysSettings {

void open() {
  if (QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("display")})) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/gnome-display-panel.desktop")));
}

}  // namespace KZDisplaysSettings
