#include "status_notifier_watcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace {

constexpr const char* kService = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";

}  // namespace

QStringList FakeStatusNotifierWatcher::registeredStatusNotifierItems() const {
  std::lock_guard guard(lock_);
  return items_;
}

std::vector<FakeStatusNotifierWatcher::Registration> FakeStatusNotifierWatcher::registrations() const {
  std::lock_guard guard(lock_);
  return registrations_;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& serviceOrPath) {
  const QString caller = calledFromDBus() ? message().service() : QString();
  const uint callerPid = calledFromDBus() ? connection().interface()->servicePid(caller).value() : 0;
  const bool isPath = serviceOrPath.startsWith('/');
  const QString service = isPath ? caller : serviceOrPath;
  const QString item = service + (isPath ? serviceOrPath : QString(kItemPath));
  {
    std::lock_guard guard(lock_);
    registrations_.push_back({caller, callerPid, serviceOrPath, item});
    if (!items_.contains(item)) items_.push_back(item);
  }
  watchOwner(service);
  emit StatusNotifierItemRegistered(item);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

void FakeStatusNotifierWatcher::watchOwner(const QString& service) {
  if (owners_ != nullptr && !owners_->watchedServices().contains(service)) owners_->addWatchedService(service);
}

void FakeStatusNotifierWatcher::ownerGone(const QString& service) {
  QStringList gone;
  {
    std::lock_guard guard(lock_);
    for (const QString& item : std::as_const(items_))
      if (item.startsWith(service + '/')) gone.push_back(item);
    for (const QString& item : std::as_const(gone)) items_.removeAll(item);
  }
  owners_->removeWatchedService(service);
  for (const QString& item : std::as_const(gone)) emit StatusNotifierItemUnregistered(item);
}

StatusNotifierWatcherStandIn::StatusNotifierWatcherStandIn()
    : watcher_(std::make_unique<FakeStatusNotifierWatcher>()),
      connectionName_(QString("qv-status-notifier-watcher-%1").arg(reinterpret_cast<quintptr>(this))) {}

StatusNotifierWatcherStandIn::~StatusNotifierWatcherStandIn() { stop(); }

QString StatusNotifierWatcherStandIn::start(const QString& address) {
  thread_.start();
  watcher_->moveToThread(&thread_);
  QString error;
  // The connection and the owner watch are made in the serving thread, so that calls arrive there.
  QMetaObject::invokeMethod(
      watcher_.get(),
      [this, address, &error] {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
        if (!bus.isConnected()) {
          error = "no connection to the bus: " + bus.lastError().message();
          return;
        }
        FakeStatusNotifierWatcher& watcher = *watcher_;
        watcher.owners_ = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration,
                                                  &watcher);
        QObject::connect(watcher.owners_, &QDBusServiceWatcher::serviceUnregistered, &watcher,
                         &FakeStatusNotifierWatcher::ownerGone);
        if (!bus.registerObject(kPath, &watcher, QDBusConnection::ExportAllContents) ||
            !bus.registerService(kService))
          error = "could not own the watcher's name: " + bus.lastError().message();
      },
      Qt::BlockingQueuedConnection);
  return error;
}

void StatusNotifierWatcherStandIn::stop() {
  if (!thread_.isRunning()) return;
  QThread* home = QThread::currentThread();
  QMetaObject::invokeMethod(
      watcher_.get(),
      [this, home] {
        QDBusConnection bus(connectionName_);
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
        delete watcher_->owners_;
        watcher_->owners_ = nullptr;
        QDBusConnection::disconnectFromBus(connectionName_);
        watcher_->moveToThread(home);  // its end comes in the thread that owns it
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}
