#include "receiver/menu/privacy_menu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "receiver/menu/menu_text.h"
#include "receiver/menu/power.h"
#include "receiver/menu/privacy_prefs.h"

// The menu's state: one per receiver, owned by its context.
struct kx_privacy_menu {
  kx_power_context* power = nullptr;
  kx_privacy_menu_hooks hooks;
  std::unique_ptr<QMenu> menu;
  std::unique_ptr<QSystemTrayIcon> tray;
  QAction* allow_item = nullptr;
  QAction* awake_item = nullptr;
};

namespace {

// The receiver draws with SDL; Qt serves only the tray and D-Bus. Without a display Qt runs offscreen.
bool ensure_application() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  if (QCoreApplication::instance()) return false;  // a plain core application (tests): no widgets
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "quorvastine-receiver";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

void build_menu(kx_privacy_menu& s) {
  const std::string lang = kx_menu_language();
  s.menu = std::make_unique<QMenu>(QStringLiteral("Quorvastine Receiver"));
  for (const kx_menu_item& item : kx_menu_model(lang, kx_receiver_allow_camera_mic(), kx_receiver_keep_awake_while_idle())) {
    if (item.kind == kx_menu_item::separator) {
      s.menu->addSeparator();
      continue;
    }
    QAction* action = s.menu->addAction(QString::fromStdString(item.text));
    action->setEnabled(item.enabled);
    if (!item.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
    switch (item.kind) {
      case kx_menu_item::allow_camera_mic:
        action->setCheckable(true);
        action->setChecked(item.checked);
        QObject::connect(action, &QAction::triggered, [&s] { kx_receiver_toggle_allow_camera_mic(&s); });
        s.allow_item = action;
        break;
      case kx_menu_item::keep_awake:
        action->setCheckable(true);
        action->setChecked(item.checked);
        QObject::connect(action, &QAction::triggered, [&s] { kx_receiver_toggle_keep_awake(&s); });
        s.awake_item = action;
        break;
      case kx_menu_item::quit:
        QObject::connect(action, &QAction::triggered, [&s] { kx_receiver_quit_from_menu(&s); });
        break;
      default: break;
    }
  }
}

void set_check(QAction* item, bool on) {
  if (item) item->setChecked(on);
}

}  // namespace

kx_privacy_menu* kx_receiver_create_privacy_menu(kx_power_context* power, const kx_privacy_menu_hooks& hooks) {
  auto* menu = new kx_privacy_menu;
  menu->power = power;
  menu->hooks = hooks;
  return menu;
}

void kx_receiver_destroy_privacy_menu(kx_privacy_menu* menu) { delete menu; }

int kx_receiver_install_privacy_menu(kx_privacy_menu* menu) {
  if (!ensure_application()) {
    std::fprintf(stderr, "[menu] no widget application in this process; status-bar menu skipped\n");
    return -1;
  }
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    std::fprintf(stderr, "[menu] no system tray available; status-bar menu skipped\n");
    return -1;
  }
  kx_privacy_menu& s = *menu;
  build_menu(s);
  s.tray = std::make_unique<QSystemTrayIcon>();
  const QIcon icon = QIcon::fromTheme(QStringLiteral("computer"));
  if (!icon.isNull()) s.tray->setIcon(icon);
  s.tray->setToolTip(QStringLiteral("Quorvastine Receiver"));
  s.tray->setContextMenu(s.menu.get());
  s.tray->show();
  return 0;
}

void kx_receiver_serve_menu() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
}

void kx_receiver_toggle_allow_camera_mic(kx_privacy_menu* menu) {
  kx_privacy_menu& s = *menu;
  const bool allowed = !kx_receiver_allow_camera_mic();
  kx_receiver_store_pref(KX_PREF_ALLOW_CAMERA_MIC, allowed);
  set_check(s.allow_item, allowed);
  std::fprintf(stderr, "[privacy] AllowMacCameraMicrophone=%s\n", allowed ? "true" : "false");
  if (s.hooks.on_privacy_changed) s.hooks.on_privacy_changed(allowed, s.hooks.context);
}

void kx_receiver_toggle_keep_awake(kx_privacy_menu* menu) {
  kx_privacy_menu& s = *menu;
  const bool keep = !kx_receiver_keep_awake_while_idle();
  kx_receiver_store_pref(KX_PREF_PREVENT_SLEEP, keep);
  set_check(s.awake_item, keep);
  std::fprintf(stderr, "[power] PreventSleepWhileRunning=%s\n", keep ? "true" : "false");
  kx_receiver_sync_power_assertions(s.power);
}

void kx_receiver_quit_from_menu(kx_privacy_menu* menu) {
  kx_privacy_menu& s = *menu;
  kx_receiver_release_power_assertions(s.power);
  if (s.hooks.on_quit) s.hooks.on_quit(s.hooks.context);
}
