#include "sender/views/statusmenu/status_item_controller.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "sender/service/display_sender_service.h"
#include "sender/texts/kz_ui_text.h"
#include "sender/texts/localization_store.h"
#include "sender/views/statusmenu/menu_bar_icon_styler.h"
#include "sender/views/statusmenu/menu_slider_item.h"
#include "sender/views/statusmenu/menu_symbols.h"
#include "sender/views/statusmenu/menu_targets.h"
#include "sender/views/statusmenu/menu_toggle_row.h"
#include "sender/views/statusmenu/status_menu_labels.h"
#include "sender/views/statusmenu/status_menu_text.h"

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The application's own windows (not its menus or tool tips), in the order Qt lists them.
void bringAllWindowsForward() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog) continue;
    widget->show();
    widget->raise();
    widget->activateWindow();
  }
}

}  // namespace

KXDisplaySenderStatusItemController::KXDisplaySenderStatusItemController(KXDisplaySenderService& service,
                                                                         Environment environment, QObject* parent)
    : QObject(parent), service_(service), environment_(std::move(environment)), menu_(std::make_unique<QMenu>()) {
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
    rebuildMenuItems();
    menuWillOpen();
  });
  connect(menu_.get(), &QMenu::aboutToHide, this, &KXDisplaySenderStatusItemController::menuDidClose);
  bind();
}

KXDisplaySenderStatusItemController::~KXDisplaySenderStatusItemController() {
  if (liveTimer_) environment_.scheduler->cancel(*liveTimer_);
  iconStyler_.reset();
}

void KXDisplaySenderStatusItemController::bind() {
  connect(&service_, &KXDisplaySenderService::showsMenuBarIconChanged, this, [this] {
    if (hasActivated_) syncVisibility(service_.showsMenuBarIcon());
  });
  connect(&service_, &KXDisplaySenderService::changed, this, &KXDisplaySenderStatusItemController::refreshStatusItem);
}

void KXDisplaySenderStatusItemController::activate() {
  if (hasActivated_) return;
  hasActivated_ = true;
  syncVisibility(service_.showsMenuBarIcon());
}

void KXDisplaySenderStatusItemController::syncVisibility(bool visible) {
  if (!visible) {
    removeStatusItem();
    if (environment_.mainWindowHidden()) environment_.showMainWindow();
    return;
  }
  ensureStatusItem();
  if (!statusItem_) return;
  statusItem_->setToolTip(qs(toolTip()));
  scheduleIconStateUpdate();
}

void KXDisplaySenderStatusItemController::trayHostAppeared() {
  if (hasActivated_ && !statusItem_ && service_.showsMenuBarIcon()) syncVisibility(true);
}

void KXDisplaySenderStatusItemController::ensureStatusItem() {
  if (statusItem_ || !environment_.trayAvailable()) return;
  statusItem_ = std::make_unique<QSystemTrayIcon>();
  statusItem_->setToolTip(qs(toolTip()));
  connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) popUpMenu();
  });
  iconStyler_ = std::make_unique<KZMenuBarIconStyler>(
      [this](const QImage& image) {
        if (statusItem_) statusItem_->setIcon(QIcon(QPixmap::fromImage(image)));
        if (environment_.iconObserver) environment_.iconObserver(image);
      },
      *environment_.scheduler, environment_.reduceMotion);
  // The first look before the tray shows the item, so that it never appears without an icon.
  iconStyler_->apply(service_.menuBarIconState(), false);
  statusItem_->show();
}

void KXDisplaySenderStatusItemController::removeStatusItem() {
  if (!statusItem_) return;
  statusItem_->hide();
  iconStyler_.reset();
  statusItem_.reset();
}

void KXDisplaySenderStatusItemController::refreshStatusItem() {
  if (!statusItem_) return;
  statusItem_->setToolTip(qs(toolTip()));
  scheduleIconStateUpdate();
}

// Any number of service changes before the update runs cost one update, on a later main-loop turn.
void KXDisplaySenderStatusItemController::scheduleIconStateUpdate() {
  if (iconUpdateScheduled_) return;
  iconUpdateScheduled_ = true;
  environment_.scheduler->schedule(qv::dispatch::Duration::zero(), [self = QPointer(this)] {
    if (!self) return;
    self->iconUpdateScheduled_ = false;
    if (self->iconStyler_) self->iconStyler_->apply(self->service_.menuBarIconState(), false);
    if (self->statusItem_) self->statusItem_->setToolTip(qs(self->toolTip()));
  });
}

// The tray has no accessibility value: the summary goes on the tool tip's second line.
std::string KXDisplaySenderStatusItemController::toolTip() const {
  return text("sender.tooltip.top_bar") + "\n" + service_.summaryStatusText();
}

void KXDisplaySenderStatusItemController::popUpMenu() {
  if (menuIsOpen_) return;
  menu_->popup(QCursor::pos());
}

void KXDisplaySenderStatusItemController::menuWillOpen() {
  menuIsOpen_ = true;
  if (iconStyler_) {
    const bool wasPaused = iconStyler_->isPaused;
    iconStyler_->isPaused = true;
    if (!wasPaused && iconStyler_->state()) iconStyler_->apply(*iconStyler_->state(), true);
  }
  if (liveTimer_) environment_.scheduler->cancel(*liveTimer_);
  scheduleLiveRefresh();
}

void KXDisplaySenderStatusItemController::menuDidClose() {
  menuIsOpen_ = false;
  if (iconStyler_) {
    const bool wasPaused = iconStyler_->isPaused;
    iconStyler_->isPaused = false;
    if (wasPaused && iconStyler_->state()) iconStyler_->apply(*iconStyler_->state(), true);
  }
  if (liveTimer_) environment_.scheduler->cancel(*liveTimer_);
  liveTimer_.reset();
  if (pendingMenuAction_) runLater(std::exchange(pendingMenuAction_, nullptr));
}

void KXDisplaySenderStatusItemController::scheduleLiveRefresh() {
  liveTimer_ = environment_.scheduler->schedule(kLiveRefreshInterval, [self = QPointer(this)] {
    if (!self || !self->menuIsOpen_) return;
    self->refreshLiveItems();
    self->scheduleLiveRefresh();
  });
}

void KXDisplaySenderStatusItemController::refreshLiveItems() {
  for (const auto& [item, session] : liveDetailItems_)
    if (item && session) item->setText(qs(KZStatusMenuText::detailLine(*session, isChinese())));
}

// Qt reports the menu's close before the chosen item's action: a command chosen while the menu is open
// waits for the close; one arriving after it runs on the next turn. Either way it runs once.
void KXDisplaySenderStatusItemController::hold(std::function<void()> command) {
  if (menuIsOpen_) {
    pendingMenuAction_ = std::move(command);
    return;
  }
  runLater(std::move(command));
}

void KXDisplaySenderStatusItemController::runLater(std::function<void()> command) {
  environment_.scheduler->schedule(qv::dispatch::Duration::zero(),
                                   [self = QPointer(this), command = std::move(command)] {
                                     if (self) command();
                                   });
}

void KXDisplaySenderStatusItemController::rebuildMenuItems() {
  QMenu& menu = *menu_;
  menu.clear();
  for (const QPointer<QMenu>& sub : submenus_) delete sub.data();
  submenus_.clear();
  sliderTargets_.clear();
  actionTargets_.clear();
  liveDetailItems_.clear();

  disabledItem(menu, text("common.app_name"));
  disabledItem(menu, service_.summaryStatusText());
  const std::vector<KXDisplaySenderSession*>& sessions = service_.sessions();
  bool anyBlock = false;
  for (KXDisplaySenderSession* session : sessions) {
    if (!session->isConnected()) continue;
    addSessionBlock(menu, *session);
    anyBlock = true;
  }
  if (anyBlock) {
    commandItem(
        menu, translated("Arrange Displays…", "排列显示器…"), [this] { environment_.openDisplaysSettings(); },
        static_cast<bool>(environment_.openDisplaysSettings));
  } else if (!sessions.empty()) {
    addOfflineBlock(menu, *sessions.front());
  }
  menu.addSeparator();
  addGlobalItems(menu);
}

void KXDisplaySenderStatusItemController::addGlobalItems(QMenu& menu) {
  KXDisplaySenderService& service = service_;
  commandItem(menu, text("sender.menu.show_main_window"), [this] { showMainWindow(); });
  commandItem(menu, text("sender.button.add_session"), [&service] { service.addSession(); });
  commandItem(
      menu, text("sender.button.stop_all"),
      [&service] { service.stopAll(KXDisplaySenderSession::kReasonUserStop); }, service.anyConnected());
  if (!service.localInterfaces().empty() || !service.sessions().empty()) menu.addMenu(connectionInfoMenu());
  commandItem(
      menu, translated("Check for Updates…", "检查更新…"), [this] { checkForUpdates(); },
      static_cast<bool>(environment_.commands.checkForUpdates));
  commandItem(
      menu, translated("Copy Diagnostics", "复制诊断信息"), [this] { environment_.commands.copyDiagnostics(); },
      static_cast<bool>(environment_.commands.copyDiagnostics));
  commandItem(menu, text("sender.menu.hide_top_bar_icon"), [&service] { service.setShowsMenuBarIcon(false); });
  menu.addSeparator();
  QAction* quit = commandItem(menu, text("sender.menu.quit"), [&service] { service.quitAfterUserRequest(); });
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

QMenu* KXDisplaySenderStatusItemController::connectionInfoMenu() {
  QMenu* info = submenu(*menu_, KXStatusMenuLabels::connectionInfo(service_.language()));
  if (!service_.localInterfaces().empty()) {
    disabledItem(*info, KXLocalizationStore::shared().string("sender.top_bar_ip", service_.language(),
                                                             {{"ip", service_.localInterfaceSummaryText()}}));
  }
  for (KXDisplaySenderSession* session : service_.sessions())
    disabledItem(*info, service_.sessionTitle(*session) + ": " + session->statusText());
  return info;
}

void KXDisplaySenderStatusItemController::showMainWindow() {
  if (!environment_.showMainWindow()) bringAllWindowsForward();
}

void KXDisplaySenderStatusItemController::checkForUpdates() {
  bringAllWindowsForward();
  environment_.commands.checkForUpdates();
}

QAction* KXDisplaySenderStatusItemController::commandItem(QMenu& menu, const std::string& title,
                                                          std::function<void()> command, bool enabled) {
  QAction* item = actionItem(menu, title, false, nullptr, std::move(command));
  item->setEnabled(enabled);
  return item;
}

QAction* KXDisplaySenderStatusItemController::actionItem(QMenu& menu, const std::string& title, bool on,
                                                         const char* symbol, std::function<void()> action) {
  auto* item = new QAction(qs(title), &menu);
  if (on) {
    item->setCheckable(true);
    item->setChecked(true);
  }
  if (symbol != nullptr) kxSetMenuSymbol(*item, symbol);
  auto target = std::make_unique<KZMenuActionTarget>(
      [self = QPointer(this), action = std::move(action)] {
        if (self) self->hold(action);
      });
  connect(item, &QAction::triggered, target.get(), &KZMenuActionTarget::perform);
  actionTargets_.push_back(std::move(target));
  menu.addAction(item);
  return item;
}

QAction* KXDisplaySenderStatusItemController::disabledItem(QMenu& menu, const std::string& title,
                                                           const char* symbol) {
  auto* item = new QAction(qs(title), &menu);
  item->setEnabled(false);
  if (symbol != nullptr) kxSetMenuSymbol(*item, symbol);
  menu.addAction(item);
  return item;
}

QMenu* KXDisplaySenderStatusItemController::submenu(QMenu& parent, const std::string& title) {
  auto* sub = new QMenu(qs(title), &parent);
  submenus_.emplace_back(sub);
  return sub;
}

void KXDisplaySenderStatusItemController::addSliderItem(QMenu& menu, const char* symbol, const char* trailingSymbol,
                                                        const std::string& label, double value,
                                                        std::function<void(double)> onChange) {
  auto target = std::make_unique<KXMenuSliderTarget>(std::move(onChange));
  menu.addAction(new KXMenuSliderItem(symbol, trailingSymbol, label, value, *target, &menu));
  sliderTargets_.push_back(std::move(target));
}

bool KXDisplaySenderStatusItemController::isChinese() const {
  return service_.language() == KXDisplaySenderLanguage::chinese;
}

std::string KXDisplaySenderStatusItemController::text(const char* key) const {
  return KXLocalizationStore::shared().string(key, service_.language());
}

std::string KXDisplaySenderStatusItemController::translated(const std::string& english,
                                                            const std::string& chinese) const {
  return isChinese() ? chinese : KZUIText::translate(english, KZUIText::current());
}
