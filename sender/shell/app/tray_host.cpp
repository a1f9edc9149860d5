#include "sender/shell/app/tray_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

bool KXTrayHost::available() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return QSystemTrayIcon::isSystemTrayAvailable();
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService))) return false;
  QDBusInterface watcher(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                         QString::fromLatin1(kWatcherService), bus);
  if (!watcher.property("IsStatusNotifierHostRegistered").toBool()) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

KXTrayHost::KXTrayHost(std::function<void()> appeared, QObject* parent)
    : QObject(parent), appeared_(std::move(appeared)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* registry = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                           QDBusServiceWatcher::WatchForRegistration, this);
  connect(registry, &QDBusServiceWatcher::serviceRegistered, this, &KXTrayHost::hostRegistered);
  bus.connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
              QString::fromLatin1(kWatcherService), QStringLiteral("StatusNotifierHostRegistered"), this,
              SLOT(hostRegistered()));
}

void KXTrayHost::hostRegistered() { appeared_(); }
