// The alert shown once after a launch without arguments when the program runs from outside an installed
// place.
#include "sender/shell/app/app_location.h"

#include <QPushButton>
#include <QDir>
#include <QMessageBox>
#include <QString>
#include <cstdlib>

#include "sender/shell/app/legacy_compat.h"
#include "sender/texts/kz_ui_text.h"

KZAppLocation::AlertTexts KZAppLocation::alertTexts(bool withInstalledCopy, KXDisplaySenderLanguage language) {
  auto pick = [language](const std::string& english, const std::string& chinese) {
    if (language == KXDisplaySenderLanguage::chinese) return chinese;
    return KZUIText::translate(english, KZUIText::current());
  };
  const std::string secondButton = pick("Not Now", "以后再说");
  if (withInstalledCopy) {
    return {pick("Quorvastine is already in Applications", "「应用程序」里已经有 Quorvastine"),
            pick("The copy you opened is not in Applications, so it cannot update itself or open at login. Use the "
                 "one in Applications instead.",
                 "现在打开的这一份不在「应用程序」里，不能自动更新，也不能在登录时打开。请改用「应用程序」里的那一份。"),
            pick("Open the One in Applications", "打开「应用程序」里的"), secondButton};
  }
  return {pick("Move Quorvastine to Applications", "请把 Quorvastine 放进「应用程序」"),
          pick("It is running from Downloads or the disk image, so it cannot update itself or open at login. Quit, "
               "drag it into the Applications folder, and open it from there.",
               "现在是从「下载」或安装包里直接打开的，这样它不能自动更新，也不能在登录时打开。请退出后把它拖进「应用程序」"
               "文件夹，再从那里打开。"),
          pick("Quit and Show Applications", "退出并打开「应用程序」"), secondButton};
}

void KZAppLocation::checkAtLaunch(const Location& location, KXDisplaySenderLanguage language,
                                  const Actions& actions) {
  if (std::getenv(std::string(KZLegacyCompat::kTestRunVariable).c_str()) != nullptr) return;
  if (location.kind != Location::notInstalled) return;
  const AlertTexts texts = alertTexts(location.installedCopy.has_value(), language);
  QMessageBox alert(QMessageBox::Warning, QString(), QString::fromStdString(texts.message));
  alert.setObjectName("quorvastine.appLocation");
  alert.setInformativeText(QString::fromStdString(texts.informative));
  QAbstractButton* first = alert.addButton(QString::fromStdString(texts.firstButton), QMessageBox::AcceptRole);
  alert.addButton(QString::fromStdString(texts.secondButton), QMessageBox::RejectRole);
  alert.exec();
  if (alert.clickedButton() != first) return;
  if (location.installedCopy) {
    actions.startCopy(*location.installedCopy);
    actions.quit();
    return;
  }
  actions.openFolder(std::filesystem::path(QDir::homePath().toStdString()) / kUserProgramsFolder);
  actions.quit();
}
