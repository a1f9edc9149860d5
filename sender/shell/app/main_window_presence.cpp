#include "sender/shell/app/main_window_presence.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>

#include "sender/shell/app/tray_host.h"

namespace {

struct PresenceState {
  KXMainWindowPresence::Policy policy = KXMainWindowPresence::Policy::regular;
  std::function<bool()> menuBarIconVisible;
  std::function<bool()> trayAvailable = &KXTrayHost::available;
  QObject* closeObserver = nullptr;
};

PresenceState& state() {
  static PresenceState instance;
  return instance;
}

// Turns the close of any window named "main" into hiding or minimizing; the window stays alive.
class MainWindowCloseObserver final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (window == nullptr || !window->isWindow() || window->objectName() != KXMainWindowPresence::kMainWindowName)
      return false;
    event->ignore();
    if (state().menuBarIconVisible && state().menuBarIconVisible() && KXMainWindowPresence::trayAvailable()) {
      state().policy = KXMainWindowPresence::Policy::accessory;
      window->hide();
    } else {
      window->showMinimized();
    }
    return true;
  }
};

}  // namespace

QWidget* KXMainWindowPresence::mainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == kMainWindowName) return widget;
  return nullptr;
}

void KXMainWindowPresence::observeMainWindowClose(std::function<bool()> menuBarIconVisible) {
  PresenceState& s = state();
  if (s.closeObserver != nullptr) return;
  s.menuBarIconVisible = std::move(menuBarIconVisible);
  s.closeObserver = new MainWindowCloseObserver(qApp);
  qApp->installEventFilter(s.closeObserver);
}

bool KXMainWindowPresence::show() {
  state().policy = Policy::regular;
  QWidget* window = mainWindow();
  if (window == nullptr) return false;
  window->showNormal();
  window->raise();
  window->activateWindow();
  return true;
}

KXMainWindowPresence::Policy KXMainWindowPresence::policy() { return state().policy; }

void KXMainWindowPresence::mainWindowShown() { state().policy = Policy::regular; }

void KXMainWindowPresence::setTrayAvailability(std::function<bool()> available) {
  state().trayAvailable = std::move(available);
}

bool KXMainWindowPresence::trayAvailable() { return state().trayAvailable(); }
