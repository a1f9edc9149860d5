#include "platform/session/session_observer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/fake_desktop_bus.h"

namespace qv::session {

namespace {

// A private bus for the whole suite: the fakes on one connection, the observer on another.
class SessionObserverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop = new FakeDesktopBus;
    const QString error = desktop->start("qv-observer-test");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    manager = &desktop->manager;
    ownSession = &desktop->ownSession;
    otherSession = &desktop->otherSession;
    screenSaver = &desktop->screenSaver;
    legacyScreenSaver = &desktop->legacyScreenSaver;
  }

  static void TearDownTestSuite() {
    desktop->stop();
    delete desktop;
  }

  void SetUp() override {
    observer = std::make_unique<SessionObserver>(bus(), bus());
    // A round trip through the daemon: the observer's match rules are in place before any fake speaks.
    bus().interface()->isServiceRegistered("org.freedesktop.login1");
  }

  static QDBusConnection bus() { return desktop->observerBus(); }

  static inline FakeDesktopBus* desktop = nullptr;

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
