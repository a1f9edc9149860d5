#pragma once
// A logind delay inhibitor for sleep (what "sleep", mode "delay"): while it is held, logind waits (at
// most its InhibitDelayMaxSec) before the machine sleeps, so that last words still reach the network.
// logind hands out a file descriptor; closing it lets the sleep go on.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <cstdint>

namespace qv::session {

class SleepDelayInhibitor : public QObject {
  Q_OBJECT

 public:
  SleepDelayInhibitor(const QDBusConnection& systemBus, QString who, QString why, QObject* parent = nullptr);

  // Asks logind for the inhibitor, unless it is held or asked for already. Failures are logged.
  void take();
  // Lets go of the inhibitor, or of the answer still to come.
  void release();
  bool isHeld() const { return held_.isValid(); }

 private:
  QDBusConnection systemBus_;
  QString who_;
  QString why_;
  QDBusUnixFileDescriptor held_;
  bool asking_ = false;
  std::uint64_t generation_ = 0;  // an answer to an earlier take() that was released is dropped
};

}  // namespace qv::session
