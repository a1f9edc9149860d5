#pragma once
// The sender's status-bar item: a tray icon kept in step with the service (idle, connecting, connected),
// shown or removed by the service's showsMenuBarIcon once the application has activated it, and its menu,
// rebuilt from the sessions each time it is about to show. The menu is our own QMenu, popped at the cursor
// on activation and on the context click alike (no exported menu: a host could not draw the slider and
// toggle rows). While the menu is open the detail lines are refreshed every second and a chosen command is
// held; it runs on a later main-loop turn once the menu has closed, or at once on a later turn when the
// menu is already closed. Sliders and toggles act at once. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/clock.h"
#include "sender/views/statusmenu/shell_commands.h"

class KXDisplaySenderService;
class KXDisplaySenderSession;
class KXMenuSliderTarget;
class KXMenuToggleRowView;
class KZMenuActionTarget;
class KZMenuBarIconStyler;
class QAction;
class QImage;
class QMenu;
class QSystemTrayIcon;

class KXDisplaySenderStatusItemController : public QObject {
  Q_OBJECT

 public:
  static constexpr qv::dispatch::Duration kLiveRefreshInterval = std::chrono::seconds(1);
  static constexpr int kToggleRowWidth = 300;
  static constexpr int kToggleRowInset = 14;

  struct Environment {
    qv::dispatch::Scheduler* scheduler = nullptr;
    // The update check and the diagnostics copy; an empty one leaves its item disabled.
    KXShellCommands commands;
    std::function<bool()> reduceMotion;
    std::function<bool()> remoteDesktopViewerRunning;
    // Opens the desktop's display settings; without it the arrange item is disabled.
    std::function<void()> openDisplaysSettings;
    // The main window's side: whether a tray host can draw the item, whether the main window is hidden
    // behind the item, and bringing the main window forward (false when there is none).
    std::function<bool()> trayAvailable;
    std::function<bool()> mainWindowHidden;
    std::function<bool()> showMainWindow;
    // Each image of the icon, besides the tray icon itself (tests).
    std::function<void(const QImage&)> iconObserver;
  };

  KXDisplaySenderStatusItemController(KXDisplaySenderService& service, Environment environment,
                                      QObject* parent = nullptr);
  ~KXDisplaySenderStatusItemController() override;

  // The first call (launch finished or the main window's first show) applies the visibility setting and
  // follows it from then on; later calls do nothing.
  void activate();
  bool hasActivated() const { return hasActivated_; }
  void syncVisibility(bool visible);
  // A tray host may have come: the item is made if it is wanted and still missing.
  void trayHostAppeared();

  // The tray icon while it is shown; none while hidden or without a tray host.
  QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
  QMenu& menu() const { return *menu_; }
  bool menuIsOpen() const { return menuIsOpen_; }

  // Pops the menu up at the cursor.
  void popUpMenu();
  void refreshLiveItems();

 private:
  // Visibility and icon.
  void bind();
  void ensureStatusItem();
  void removeStatusItem();
  void refreshStatusItem();
  void scheduleIconStateUpdate();
  std::string toolTip() const;

  // The menu's life.
  void menuWillOpen();
  void menuDidClose();
  void scheduleLiveRefresh();
  void hold(std::function<void()> command);
  void runLater(std::function<void()> command);

  // The menu's content.
  void rebuildMenuItems();
  void addGlobalItems(QMenu& menu);
  QMenu* connectionInfoMenu();
  QAction* commandItem(QMenu& menu, const std::string& title, std::function<void()> command, bool enabled = true);
  QAction* actionItem(QMenu& menu, const std::string& title, bool on, const char* symbol,
                      std::function<void()> action);
  QAction* disabledItem(QMenu& menu, const std::string& title, const char* symbol = nullptr);
  QMenu* submenu(QMenu& parent, const std::string& title);
  void addSliderItem(QMenu& menu, const char* symbol, const char* trailingSymbol, const std::string& label,
                     double value, std::function<void(double)> onChange);

  // Per session (status_menu_session_block.cpp).
  void addSessionBlock(QMenu& menu, KXDisplaySenderSession& session);
  void addOfflineBlock(QMenu& menu, KXDisplaySenderSession& session);
  void addHeader(KXDisplaySenderSession& session, QMenu& menu);
  void addHints(KXDisplaySenderSession& session, QMenu& menu);
  void addEncoderHint(KXDisplaySenderSession& session, QMenu& menu);
  void addToggleRow(KXDisplaySenderSession& session, QMenu& menu);
  // The picture choices (status_menu_picture.cpp).
  void addPictureMenuItem(KXDisplaySenderSession& session, QMenu& menu);
  void addIMacInputSharingItem(KXDisplaySenderSession& session, QMenu& menu);
  void addDisconnectedHints(KXDisplaySenderSession& session, QMenu& menu);

  // Texts.
  bool isChinese() const;
  std::string text(const char* key) const;
  std::string translated(const std::string& english, const std::string& chinese) const;

  // Commands of the global items.
  void showMainWindow();
  void checkForUpdates();

  KXDisplaySenderService& service_;
  Environment environment_;
  bool hasActivated_ = false;
  std::unique_ptr<QSystemTrayIcon> statusItem_;
  std::unique_ptr<KZMenuBarIconStyler> iconStyler_;
  std::unique_ptr<QMenu> menu_;
  bool iconUpdateScheduled_ = false;
  bool menuIsOpen_ = false;
  std::function<void()> pendingMenuAction_;
  std::optional<qv::dispatch::TaskId> liveTimer_;

  // What the menu on screen holds, until the next rebuild.
  std::vector<std::unique_ptr<KXMenuSliderTarget>> sliderTargets_;
  std::vector<std::unique_ptr<KZMenuActionTarget>> actionTargets_;
  std::vector<std::pair<QPointer<QAction>, QPointer<KXDisplaySenderSession>>> liveDetailItems_;
  std::vector<QPointer<QMenu>> submenus_;
};
