#pragma once
// System sleep and wake, session lock, screen saver and screen-configuration notices as Qt signals.
//
// Sources: logind's Manager.PrepareForSleep(bool) and this session's Session.Lock/Unlock on the system bus,
// org.freedesktop.ScreenSaver.ActiveChanged(bool) on the session bus, and QGuiApplication's screen list
// (screens added or removed, the primary screen, a screen's geometry). Signals are emitted on the thread
// that owns the observer.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;
class QScreen;

namespace qv::session {

class SessionObserver : public QObject {
  Q_OBJECT

 public:
  // Watches the system and session buses of the process.
  explicit SessionObserver(QObject* parent = nullptr);
  // Watches the given buses (tests use a private bus for both).
  SessionObserver(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent = nullptr);

  // The bus logind is watched on (and asked for inhibitors).
  const QDBusConnection& systemBus() const { return systemBus_; }

  // True once this login session's object is known and its Lock/Unlock signals are watched.
  bool isWatchingSessionLock() const { return !sessionPath_.isEmpty(); }

 signals:
  void willSleep();
  void didWake();
  void screenLocked();
  void screenUnlocked();
  void screenSaverStarted();
  void screenSaverStopped();
  void screensChanged();

 private slots:
  void onPrepareForSleep(bool sleeping);
  void onScreenSaverActiveChanged(bool active);
  void onSessionResolved(QDBusPendingCallWatcher* call);

 private:
  void watchSleep();
  void resolveSession();
  void watchScreenSaver();
  void watchScreens();
  void watchScreenGeometry(QScreen* screen);

  QDBusConnection systemBus_;
  QDBusConnection sessionBus_;
  QString sessionPath_;
};

}  // namespace qv::session
