#include "sender/shell/app/main_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>

#include "sender/service/display_sender_service.h"
#include "sender/texts/kz_ui_text.h"
#include "sender/texts/localization_store.h"

namespace {

constexpr const char* kProductName = "Quorvastine";

QString text(const std::string& value) { return QString::fromStdString(value); }

QAction* addCommand(QMenu& menu, const std::function<void()>& command) {
  QAction* action = menu.addAction(QString());
  action->setEnabled(static_cast<bool>(command));
  if (command) QObject::connect(action, &QAction::triggered, &menu, [command] { command(); });
  return action;
}

}  // namespace

KXMainWindow::KXMainWindow(KXDisplaySenderService& service, const ContentFactory& content, KXShellCommands commands,
                           QWidget* parent)
    : QMainWindow(parent), service_(service), commands_(std::move(commands)) {
  setObjectName("main");
  setWindowTitle(kProductName);
  QWidget* view = content(service_, this);
  view->setMinimumWidth(kMinimumContentWidth);
  setCentralWidget(view);
  resize(kDefaultWidth, kDefaultHeight);
  buildMenus();
  relabel();
  connect(&service_, &KXDisplaySenderService::languageChanged, this, &KXMainWindow::relabel);
}

void KXMainWindow::buildMenus() {
  applicationMenu_ = menuBar()->addMenu(QString());
  checkForUpdates_ = addCommand(*applicationMenu_, commands_.checkForUpdates);
  applicationMenu_->addSeparator();
  settings_ = addCommand(*applicationMenu_, commands_.showSettings);
  settings_->setShortcut(QKeySequence::Preferences);
  applicationMenu_->addSeparator();
  quit_ = applicationMenu_->addAction(QString());
  quit_->setShortcut(QKeySequence::Quit);
  quit_->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit_, &QAction::triggered, &service_, &KXDisplaySenderService::quitAfterUserRequest);
  helpMenu_ = menuBar()->addMenu(QString());
  copyDiagnostics_ = addCommand(*helpMenu_, commands_.copyDiagnostics);
  permissionsGuide_ = addCommand(*helpMenu_, commands_.openPermissionsGuide);
  contactSupport_ = addCommand(*helpMenu_, commands_.contactSupport);
}

void KXMainWindow::relabel() {
  const KXDisplaySenderLanguage language = service_.language();
  KXLocalizationStore& store = KXLocalizationStore::shared();
  auto label = [language](const std::string& english, const std::string& chinese) {
    return text(language == KXDisplaySenderLanguage::chinese ? chinese
                                                             : KZUIText::translate(english, KZUIText::current()));
  };
  applicationMenu_->setTitle(text(store.string("common.app_name", language)));
  checkForUpdates_->setText(label("Check for Updates…", "检查更新…"));
  settings_->setText(text(store.string("sender.menu.settings", language)));
  quit_->setText(text(store.string("sender.menu.quit", language)));
  helpMenu_->setTitle(text(store.string("sender.menu.help", language)));
  copyDiagnostics_->setText(label("Copy Diagnostics", "复制诊断信息"));
  permissionsGuide_->setText(label("Permissions & Drivers Guide", "权限与驱动指南"));
  contactSupport_->setText(label("Contact Support…", "联系支持…"));
}

void KXMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) emit shown();
}
