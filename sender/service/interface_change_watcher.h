#pragma once
// Notices IPv4 address and link changes of the system's interfaces (rtnetlink) and calls back once per
// burst, 1.0 s after its last change. Main thread only.

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/clock.h"

class KXInterfaceChangeWatcher : public QObject {
  Q_OBJECT
 public:
  static constexpr qv::dispatch::Duration kSettle = std::chrono::seconds(1);

  explicit KXInterfaceChangeWatcher(qv::dispatch::Scheduler& scheduler, QObject* parent = nullptr);
  ~KXInterfaceChangeWatcher() override;

  // Begins watching; a second start changes nothing. Without a netlink socket the watcher stays silent.
  void start(std::function<void()> onChange);

 private:
  void drain();
  void scheduleFire();

  qv::dispatch::Scheduler& scheduler_;
  int socket_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onChange_;
  std::optional<qv::dispatch::TaskId> pendingFire_;
};
