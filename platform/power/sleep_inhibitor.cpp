#include "platform/power/sleep_inhibitor.h"

#include <fcntl.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace qv::power {

int inhibitIdleSleep(const std::string& who, const std::string& why) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return -1;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "Inhibit");
  call << QStringLiteral("idle:sleep") << QString::fromStdString(who) << QString::fromStdString(why)
       << QStringLiteral("block");
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call);
  if (!reply.isValid() || !reply.value().isValid()) return -1;
  // The reply's descriptor closes with it; keep a duplicate of our own.
  return fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
}

bool simulateUserActivity() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                     "org.freedesktop.ScreenSaver", "SimulateUserActivity");
  return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

}  // namespace qv::power
