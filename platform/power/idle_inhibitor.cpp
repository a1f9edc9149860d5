#include "platform/power/idle_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>

namespace qv::power {

namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";

}  // namespace

std::uint32_t inhibitIdle(const std::string& application, const std::string& reason) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return 0;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
  call << QString::fromStdString(application) << QString::fromStdString(reason);
  const QDBusReply<quint32> reply = bus.call(call);
  return reply.isValid() ? reply.value() : 0;
}

void uninhibitIdle(std::uint32_t cookie) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
  call << static_cast<quint32>(cookie);
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

}  // namespace qv::power
