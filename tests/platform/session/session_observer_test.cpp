#include "platform/session/session_observer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace qv::session {

// Stand-ins for logind's manager and sessions and for the desktop's screen saver.
class FakeLogindManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  QString sessionPath = "/org/freedesktop/login1/session/_31";
 public slots:
  QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(sessionPath); }
 signals:
  void PrepareForSleep(bool start);
};

class FakeLogindSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
 signals:
  void Lock();
  void Unlock();
};

class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 signals:
  void ActiveChanged(bool active);
};

namespace {

constexpr auto kExport = QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllSlots;

// A private bus for the whole suite: its own dbus-daemon, a connection for the fakes and one for the
// observer (the "system" and the "session" bus alike).
class SessionObserverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    daemon = new QProcess;
    daemon->start("dbus-daemon", {"--session", "--nofork", "--print-address", "--address=unix:tmpdir=/tmp"});
    ASSERT_TRUE(daemon->waitForStarted(5000)) << "dbus-daemon did not start";
    while (!daemon->canReadLine()) ASSERT_TRUE(daemon->waitForReadyRead(5000)) << "dbus-daemon gave no address";
    const QString address = QString::fromUtf8(daemon->readLine()).trimmed();
    QDBusConnection fakes = QDBusConnection::connectToBus(address, "qv-fakes");
    ASSERT_TRUE(fakes.isConnected()) << fakes.lastError().message().toStdString();
    QDBusConnection::connectToBus(address, "qv-observer");

    manager = new FakeLogindManager;
    ownSession = new FakeLogindSession;
    otherSession = new FakeLogindSession;
    screenSaver = new FakeScreenSaver;
    legacyScreenSaver = new FakeScreenSaver;
    ASSERT_TRUE(fakes.registerObject("/org/freedesktop/login1", manager, kExport));
    ASSERT_TRUE(fakes.registerObject(manager->sessionPath, ownSession, kExport));
    ASSERT_TRUE(fakes.registerObject("/org/freedesktop/login1/session/_32", otherSession, kExport));
    ASSERT_TRUE(fakes.registerObject("/org/freedesktop/ScreenSaver", screenSaver, kExport));
    ASSERT_TRUE(fakes.registerObject("/ScreenSaver", legacyScreenSaver, kExport));
    ASSERT_TRUE(fakes.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(fakes.registerService("org.freedesktop.ScreenSaver"));
  }

  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus("qv-observer");
    QDBusConnection::disconnectFromBus("qv-fakes");
    delete manager;
    delete ownSession;
    delete otherSession;
    delete screenSaver;
    delete legacyScreenSaver;
    daemon->terminate();
    daemon->waitForFinished(5000);
    delete daemon;
  }

  void SetUp() override {
    observer = std::make_unique<SessionObserver>(bus(), bus());
    // A round trip through the daemon: the observer's match rules are in place before any fake speaks.
    bus().interface()->isServiceRegistered("org.freedesktop.login1");
  }

  static QDBusConnection bus() { return QDBusConnection("qv-observer"); }

  static inline QProcess* daemon = nullptr;
  static inline FakeLogindManager* manager = nullptr;
  static inline FakeLogindSession* ownSession = nullptr;
  static inline FakeLogindSession* otherSession = nullptr;
  static inline FakeScreenSaver* screenSaver = nullptr;
  static inline FakeScreenSaver* legacyScreenSaver = nullptr;
  std::unique_ptr<SessionObserver> observer;
};

TEST_F(SessionObserverTest, PrepareForSleepAnnouncesSleepAndWake) {
  QSignalSpy sleeps(observer.get(), &SessionObserver::willSleep);
  QSignalSpy wakes(observer.get(), &SessionObserver::didWake);

  emit manager->PrepareForSleep(true);
  ASSERT_TRUE(sleeps.wait(5000));
  EXPECT_EQ(wakes.count(), 0);

  emit manager->PrepareForSleep(false);
  ASSERT_TRUE(wakes.wait(5000));
  EXPECT_EQ(sleeps.count(), 1);
}

TEST_F(SessionObserverTest, LockAndUnlockOfThisSessionOnly) {
  QTRY_VERIFY_WITH_TIMEOUT(observer->isWatchingSessionLock(), 5000);
  bus().interface()->isServiceRegistered("org.freedesktop.login1");
  QSignalSpy locks(observer.get(), &SessionObserver::screenLocked);
  QSignalSpy unlocks(observer.get(), &SessionObserver::screenUnlocked);

  emit otherSession->Lock();
  emit ownSession->Lock();
  ASSERT_TRUE(locks.wait(5000));
  emit ownSession->Unlock();
  ASSERT_TRUE(unlocks.wait(5000));
  QTest::qWait(100);
  EXPECT_EQ(locks.count(), 1);
  EXPECT_EQ(unlocks.count(), 1);
}

TEST_F(SessionObserverTest, ScreenSaverStartsAndStopsAtEitherPath) {
  QSignalSpy starts(observer.get(), &SessionObserver::screenSaverStarted);
  QSignalSpy stops(observer.get(), &SessionObserver::screenSaverStopped);

  emit screenSaver->ActiveChanged(true);
  ASSERT_TRUE(starts.wait(5000));
  emit screenSaver->ActiveChanged(false);
  ASSERT_TRUE(stops.wait(5000));
  emit legacyScreenSaver->ActiveChanged(true);
  ASSERT_TRUE(starts.wait(5000));
  EXPECT_EQ(starts.count(), 2);
  EXPECT_EQ(stops.count(), 1);
}

TEST_F(SessionObserverTest, ScreenListChangesAnnounceScreensChanged) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  QSignalSpy changes(observer.get(), &SessionObserver::screensChanged);

  // What the platform integration emits when the monitors change.
  emit app->primaryScreenChanged(screen);
  emit screen->geometryChanged(QRect(0, 0, 2560, 1440));
  EXPECT_EQ(changes.count(), 2);
}

}  // namespace
}  // namespace qv::session

#include "session_observer_test.moc"
