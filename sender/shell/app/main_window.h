#pragma once
// The sender's main window "Quorvastine" (object name "main", 520 × 640, content at least 480 wide): the
// content view from a factory and the menus (check for updates, settings and quit; help with three commands),
// relabelled when the interface language changes. Main thread.

#include <QMainWindow>
#include <functional>

#include "sender/views/statusmenu/shell_commands.h"

class KXDisplaySenderService;
class QAction;
class QMenu;

class KXMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kDefaultWidth = 520;
  static constexpr int kDefaultHeight = 640;
  static constexpr int kMinimumContentWidth = 480;

  using ContentFactory = std::function<QWidget*(KXDisplaySenderService& service, QWidget* parent)>;

  KXMainWindow(KXDisplaySenderService& service, const ContentFactory& content, KXShellCommands commands,
               QWidget* parent = nullptr);

  QAction* quitAction() const { return quit_; }

 signals:
  // The window was shown (each time).
  void shown();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildMenus();
  void relabel();

  KXDisplaySenderService& service_;
  KXShellCommands commands_;
  QMenu* applicationMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* checkForUpdates_ = nullptr;
  QAction* settings_ = nullptr;
  QAction* quit_ = nullptr;
  QAction* copyDiagnostics_ = nullptr;
  QAction* permissionsGuide_ = nullptr;
  QAction* contactSupport_ = nullptr;
};
