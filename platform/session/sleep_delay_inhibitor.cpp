#include "platform/session/sleep_delay_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/log/log.h"

namespace qv::session {
namespace {

constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

const qv::log::Logger& log() {
  static const qv::log::Logger logger("com.quorvastine.platform", "session");
  return logger;
}

}  // namespace

SleepDelayInhibitor::SleepDelayInhibitor(const QDBusConnection& systemBus, QString who, QString why, QObject* parent)
    : QObject(parent), systemBus_(systemBus), who_(std::move(who)), why_(std::move(why)) {}

void SleepDelayInhibitor::take() {
  if (isHeld() || asking_) return;
  asking_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "Inhibit");
  call << QString("sleep") << who_ << why_ << QString("delay");
  auto* watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this, generation = generation_](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     if (generation != generation_) return;
                     asking_ = false;
                     const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                     if (reply.isError()) {
                       log().error("sleep delay not taken: " + reply.error().message().toStdString());
                       return;
                     }
                     held_ = reply.value();
                   });
}

void SleepDelayInhibitor::release() {
  ++generation_;
  asking_ = false;
  held_ = QDBusUnixFileDescriptor();
}

}  // namespace qv::session
