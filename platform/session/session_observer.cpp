#include "platform/session/session_observer.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QScreen>

#include "platform/log/log.h"

namespace qv::session {
namespace {

constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
constexpr char kLogindSession[] = "org.freedesktop.login1.Session";
// logind resolves "auto" to the caller's session, or else the user's graphical session.
constexpr char kCallerSession[] = "auto";

constexpr char kScreenSaverService[] = "org.freedesktop.ScreenSaver";
constexpr char kScreenSaverInterface[] = "org.freedesktop.ScreenSaver";
// Desktops publish the screen saver at either path.
constexpr const char* kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

const log::Logger& logger() {
  static const log::Logger instance("com.quorvastine.platform", "session");
  return instance;
}

void warnUnlessConnected(bool connected, const QDBusConnection& bus, const char* what) {
  if (!connected) {
    logger().error("cannot watch " + std::string(what) + ": " + bus.lastError().message().toStdString());
  }
}

}  // namespace

SessionObserver::SessionObserver(QObject* parent)
    : SessionObserver(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {}

SessionObserver::SessionObserver(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                 QObject* parent)
    : QObject(parent), systemBus_(systemBus), sessionBus_(sessionBus) {
  watchSleep();
  resolveSession();
  watchScreenSaver();
  watchScreens();
}

void SessionObserver::watchSleep() {
  const bool connected = systemBus_.connect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", this,
                                            SLOT(onPrepareForSleep(bool)));
  warnUnlessConnected(connected, systemBus_, "sleep and wake");
}

void SessionObserver::resolveSession() {
  QDBusMessage request = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "GetSession");
  request << QString(kCallerSession);
  auto* call = new QDBusPendingCallWatcher(systemBus_.asyncCall(request), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &SessionObserver::onSessionResolved);
}

void SessionObserver::onSessionResolved(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  const QDBusPendingReply<QDBusObjectPath> reply = *call;
  if (reply.isError()) {
    logger().error("cannot watch screen lock: no login session: " + reply.error().message().toStdString());
    return;
  }
  const QString path = reply.value().path();
  const bool connected =
      systemBus_.connect(kLogindService, path, kLogindSession, "Lock", this, SIGNAL(screenLocked())) &&
      systemBus_.connect(kLogindService, path, kLogindSession, "Unlock", this, SIGNAL(screenUnlocked()));
  warnUnlessConnected(connected, systemBus_, "screen lock");
  if (connected) sessionPath_ = path;
}

void SessionObserver::watchScreenSaver() {
  for (const char* path : kScreenSaverPaths) {
    const bool connected = sessionBus_.connect(kScreenSaverService, path, kScreenSaverInterface, "ActiveChanged",
                                               this, SLOT(onScreenSaverActiveChanged(bool)));
    warnUnlessConnected(connected, sessionBus_, "the screen saver");
  }
}

void SessionObserver::watchScreens() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;  // no screens in a process without a GUI application
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watchScreenGeometry(screen);
    emit screensChanged();
  });
  connect(app, &QGuiApplication::screenRemoved, this, &SessionObserver::screensChanged);
  connect(app, &QGuiApplication::primaryScreenChanged, this, &SessionObserver::screensChanged);
  for (QScreen* screen : QGuiApplication::screens()) watchScreenGeometry(screen);
}

void SessionObserver::watchScreenGeometry(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, &SessionObserver::screensChanged);
}

void SessionObserver::onPrepareForSleep(bool sleeping) {
  if (sleeping) {
    emit willSleep();
  } else {
    emit didWake();
  }
}

void SessionObserver::onScreenSaverActiveChanged(bool active) {
  if (active) {
    emit screenSaverStarted();
  } else {
    emit screenSaverStopped();
  }
}

}  // namespace qv::session
