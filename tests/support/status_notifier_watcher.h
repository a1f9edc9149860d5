#pragma once
// A stand-in for the desktop's tray host registry (org.kde.StatusNotifierWatcher at /StatusNotifierWatcher)
// on a given bus, always reporting a host, recording which items register. Qt's tray asks the watcher
// synchronously from its GUI thread, so the stand-in is served from a thread of its own with a connection
// of its own: the code under test may block on it without deadlocking the test.

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

class QDBusServiceWatcher;

class FakeStatusNotifierWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)

 public:
  // One call of RegisterStatusNotifierItem: the caller's unique name and process, the argument it passed,
  // and the item as "service/path" (an argument that is a path names the caller's own object).
  struct Registration {
    QString caller;
    uint callerPid = 0;
    QString argument;
    QString item;
  };

  bool isStatusNotifierHostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList registeredStatusNotifierItems() const;

  // Safe from any thread.
  std::vector<Registration> registrations() const;

 public slots:
  void RegisterStatusNotifierItem(const QString& serviceOrPath);
  void RegisterStatusNotifierHost(const QString& service);

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  friend class StatusNotifierWatcherStandIn;
  void watchOwner(const QString& service);
  void ownerGone(const QString& service);

  QDBusServiceWatcher* owners_ = nullptr;  // made in the serving thread
  mutable std::mutex lock_;
  std::vector<Registration> registrations_;  // every call, in order
  QStringList items_;                        // those whose owner is still on the bus
};

class StatusNotifierWatcherStandIn {
 public:
  StatusNotifierWatcherStandIn();
  ~StatusNotifierWatcherStandIn();
  StatusNotifierWatcherStandIn(const StatusNotifierWatcherStandIn&) = delete;
  StatusNotifierWatcherStandIn& operator=(const StatusNotifierWatcherStandIn&) = delete;

  // Connects to the bus at `address` and owns the watcher's name there; an error text, empty on success.
  QString start(const QString& address);
  void stop();

  std::vector<FakeStatusNotifierWatcher::Registration> registrations() const { return watcher_->registrations(); }
  // The items whose owner is still on the bus.
  QStringList registeredItems() const { return watcher_->registeredStatusNotifierItems(); }

 private:
  QThread thread_;
  std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
  QString connectionName_;
};
