// Sleep, wake, unlock, screen-saver and screen notices reaching a session through the session observer,
// on a private D-Bus with a small fake logind and screen saver.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <algorithm>

#include "platform/log/log.h"
#include "tests/sender/link/support/session_fixture.h"
#include "tests/support/fake_desktop_bus.h"

namespace {

using namespace session_test;
using Request = KXMemoryCaptureServices::Request;

constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kSenderNotice = 0x3C;

bool logHas(const std::string& text) {
  const std::vector<qv::log::Entry> lines = qv::log::recent();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const qv::log::Entry& entry) { return entry.message.find(text) != std::string::npos; });
}

// One dbus-daemon for the suite, serving the fakes on one connection and the session observer on another.
class SessionWakeTest : public SessionFixture {
 protected:
  static void SetUpTestSuite() {
    desktop = new FakeDesktopBus;
    const QString error = desktop->start("qv-wake");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    manager = &desktop->manager;
    loginSession = &desktop->ownSession;
    screenSaver = &desktop->screenSaver;
  }

  static void TearDownTestSuite() {
    desktop->stop();
    delete desktop;
  }

  void SetUp() override {
    qv::log::clearRing();
    observer_ = std::make_unique<qv::session::SessionObserver>(bus(), bus());
    ASSERT_TRUE(waitUntil([&] { return observer_->isWatchingSessionLock(); }));
    bus().interface()->isServiceRegistered("org.freedesktop.login1");  // the observer's match rules are in place
    sessionObserver_ = observer_.get();
  }

  void TearDown() override {
    session_.reset();
    observer_.reset();
  }

  static QDBusConnection bus() { return desktop->observerBus(); }

  // Emits a notice from a fake and waits until the observer has passed it on and the session's queued
  // handler has run.
  template <typename Signal>
  void notice(const std::function<void()>& emitFromFake, Signal observed) {
    QSignalSpy spy(observer_.get(), observed);
    emitFromFake();
    ASSERT_TRUE(spy.wait(5000));
    settle(50ms);
  }
  void sleepNotice() {
    notice([] { emit manager->PrepareForSleep(true); }, &qv::session::SessionObserver::willSleep);
  }
  void wakeNotice() {
    notice([] { emit manager->PrepareForSleep(false); }, &qv::session::SessionObserver::didWake);
  }
  void unlockNotice() {
    notice([] { emit loginSession->Unlock(); }, &qv::session::SessionObserver::screenUnlocked);
  }
  void screenSaverEndNotice() {
    notice([] { emit screenSaver->ActiveChanged(false); }, &qv::session::SessionObserver::screenSaverStopped);
  }
  void screensNotice() {
    emit observer_->screensChanged();
    settle(50ms);
  }

  static inline FakeDesktopBus* desktop = nullptr;
  static inline FakeLogindManager* manager = nullptr;
  static inline FakeLogindSession* loginSession = nullptr;
  static inline FakeScreenSaver* screenSaver = nullptr;
  std::unique_ptr<qv::session::SessionObserver> observer_;
  LoopbackReceiver receiver_;
};

TEST_F(SessionWakeTest, SleepTellsAConnectedReceiverOnceAndNothingElse) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  sleepNotice();
  EXPECT_FALSE(logHas("sleep: telling the receiver"));

  connectAndEstablish(receiver_);
  const std::size_t before = receiver_.received().size();
  sleepNotice();
  ASSERT_TRUE(waitUntil([&] { return receiver_.received().size() == before + 1; }));
  const Frame notice = receiver_.received().back();
  EXPECT_EQ(notice.type, kSenderNotice);
  EXPECT_EQ(std::string(notice.payload.begin(), notice.payload.end()), "{\"kind\":\"sleeping\"}");
  EXPECT_TRUE(logHas("sleep: telling the receiver the Mac is going to sleep"));
  settle(200ms);
  EXPECT_EQ(receiver_.received().size(), before + 1);
  EXPECT_TRUE(session.isConnected());  // the link is left to the receiver
  EXPECT_TRUE(capture().captureRestarts.empty());
}

// The notice must be on the wire before the machine sleeps: a sleep delay is held while connected and
// let go once the notice is written; after the wake it is taken again, and a stop lets it go.
TEST_F(SessionWakeTest, ASleepDelayIsHeldWhileConnectedAndLetGoOnceTheNoticeIsWritten) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  EXPECT_TRUE(manager->heldInhibitors().empty());
  connectAndEstablish(receiver_);
  ASSERT_TRUE(waitUntil([&] { return manager->heldInhibitors().size() == 1; }));
  const auto inhibitor = manager->heldInhibitors().front();
  EXPECT_EQ(inhibitor.what, "sleep");
  EXPECT_EQ(inhibitor.mode, "delay");
  EXPECT_EQ(inhibitor.who, "Quorvastine");

  const std::size_t before = receiver_.received().size();
  sleepNotice();
  ASSERT_TRUE(waitUntil([&] { return manager->heldInhibitors().empty(); }));
  ASSERT_TRUE(waitUntil([&] { return receiver_.received().size() == before + 1; }));
  EXPECT_EQ(receiver_.received().back().type, kSenderNotice);

  wakeNotice();
  ASSERT_TRUE(waitUntil([&] { return manager->heldInhibitors().size() == 1; }));
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_TRUE(waitUntil([&] { return manager->heldInhibitors().empty(); }));
}

TEST_F(SessionWakeTest, WakeUnlockAndScreenSaverEndRestartTheCaptureOnlyWhenAsked) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  session.setAutoRestartOnWake(false);
  wakeNotice();
  unlockNotice();
  screenSaverEndNotice();
  EXPECT_TRUE(capture().captureRestarts.empty());

  session.setAutoRestartOnWake(true);
  wakeNotice();
  unlockNotice();
  screenSaverEndNotice();
  const Request restart{KXDisplaySenderSession::kSystemWakeReason, 1.0, false};
  EXPECT_EQ(capture().captureRestarts, (std::vector<Request>{restart, restart, restart}));
  EXPECT_FALSE(session.isReconnectPending());
}

TEST_F(SessionWakeTest, WakeWhileDisconnectedWithTheReconnectWantedAsksTheReconnectAfresh) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  connectAndEstablish(receiver_);
  receiver_.closeListener();
  receiver_.closeConnection();
  ASSERT_TRUE(waitUntil([&] { return session.isReconnectPending(); }));
  advance(2000ms);  // the first retry is refused: two failures counted
  ASSERT_TRUE(waitUntil([&] { return session.guiReconnectFailedAttempts() == 2; }));
  const std::size_t drops = session.linkDropTimes().size();

  wakeNotice();
  EXPECT_EQ(session.guiReconnectFailedAttempts(), 1);
  EXPECT_TRUE(session.isReconnectPending());
  EXPECT_TRUE(logHas("reconnect: scheduling GUI auto-reconnect attempt=1 in 2.0s (system wake)"));
  EXPECT_EQ(session.linkDropTimes().size(), drops);
  EXPECT_TRUE(capture().captureRestarts.empty());
}

TEST_F(SessionWakeTest, WakeWhileDisconnectedWithoutTheReconnectRestartsTheCapture) {
  makeLinkedSession(receiver_);
  wakeNotice();
  EXPECT_EQ(capture().captureRestarts, (std::vector<Request>{{KXDisplaySenderSession::kSystemWakeReason, 1.0, false}}));
  EXPECT_FALSE(session_->isReconnectPending());
}

TEST_F(SessionWakeTest, AScreenChangeLeavesTheFallbackOnlyWhenTheLastProbeIsOldEnough) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  scheduler_.advance(10s);
  const double now = scheduler_.clock().uptimeSeconds();
  const Request restore{"screen parameters changed", 1.5, false};
  const auto fallback = [now](bool active, std::optional<double> probeAge) {
    KXVirtualDisplayFallbackState state;
    state.isActive = active;
    state.enteredAt = now - 5;
    if (probeAge) state.lastRestoreProbeAt = now - *probeAge;
    return state;
  };

  screensNotice();  // not connected
  connectAndEstablish(receiver_);
  session.setVirtualDisplayFallbackState(fallback(true, std::nullopt));
  screensNotice();  // no profile yet
  EXPECT_TRUE(capture().fallbackRestores.empty());

  QSignalSpy taken(&session, &KXDisplaySenderSession::packetReceived);
  receiver_.sendSealed(kDisplayProfile, ascii(kStudioProfile));
  ASSERT_TRUE(taken.wait(5000));
  struct Case {
    bool active;
    std::optional<double> probeAge;
    bool restores;
  };
  const Case cases[] = {
      {false, std::nullopt, false}, {true, std::nullopt, true}, {true, 1.0, false}, {true, 1.5, true}};
  for (const Case& c : cases) {
    capture().fallbackRestores.clear();
    session.setVirtualDisplayFallbackState(fallback(c.active, c.probeAge));
    screensNotice();
    EXPECT_EQ(capture().fallbackRestores, c.restores ? std::vector<Request>{restore} : std::vector<Request>{})
        << c.active << " " << c.probeAge.value_or(-1);
  }
}

}  // namespace

#include "session_wake_test.moc"
