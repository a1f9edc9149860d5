// The program `quorvastine` as a process: start-up, hand-offs between launches, quit signals, the window.
#include <signal.h>

#include <QElapsedTimer>

#include "tests/sender/shell/app/program_fixture.h"
#include "tests/support/status_notifier_watcher.h"
#include "tests/support/xvfb_server.h"

namespace {

class ProgramTest : public ProgramFixture {
 protected:
  static bool mainWindowViewable(const std::string& display) { return mappedMainWindow(display) != 0; }
};

TEST_F(ProgramTest, PermissionStatusWithoutDisplayTouchesNothing) {
  QProcess& probe = launch({"--permission-status"}, environment(false));
  finish(probe);
  EXPECT_EQ(probe.exitCode(), 0);
  EXPECT_EQ(probe.readAllStandardOutput(), "KX_PERMISSION_STATUS:screen_recording=0:accessibility=0:input_monitoring=0\n");
  for (const char* folder : {"home", "config", "data", "run"})
    EXPECT_TRUE(QDir(root_.filePath(folder)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << folder;
}

TEST_F(ProgramTest, WithoutDisplayItRefusesWithOneLine) {
  QProcess& program = launch({}, environment(false));
  finish(program);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()).count('\n'), 1);
}

TEST_F(ProgramTest, LaterLaunchesHandOverAndEnd) {
  QProcess& first = launchFirst();
  QProcess& bare = launch({}, environment());
  finish(bare);
  EXPECT_EQ(bare.exitCode(), 0);
  EXPECT_TRUE(waitForLog(first, "request from a later launch: []"));

  QProcess& withArguments = launch({"--connect", "--receiver", "Studio iMac"}, environment());
  finish(withArguments);
  EXPECT_EQ(withArguments.exitCode(), 0);
  EXPECT_TRUE(waitForLog(first, R"(request from a later launch: ["--connect","--receiver","Studio iMac"])"));
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramTest, URLsAndBusCallsReachTheAutomation) {
  QProcess& first = launch({"quorvastine://frobnicate"}, environment());
  ASSERT_TRUE(waitForLog(first, "launch: finished")) << log(first).toStdString();
  EXPECT_TRUE(waitForLog(first, "[automation] unknown action 'frobnicate' (expected connect|disconnect)"));

  QProcess& later = launch({"QUORVASTINE://disconnect?session=9"}, environment());
  finish(later);
  EXPECT_TRUE(waitForLog(first, "[automation] invalid session '9'; refusing to disconnect"));

  const auto busCall = [this](const QStringList& method) {
    QProcess gdbus;
    gdbus.start("gdbus", QStringList{"call", "--address", busAddress_, "--dest", "com.quorvastine.Sender",
                                     "--object-path", "/com/quorvastine/Sender", "--method"} +
                             method);
    EXPECT_TRUE(gdbus.waitForFinished(20000));
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
  };
  EXPECT_TRUE(busCall({"com.quorvastine.Sender.GetIMacStatus", ""}).endsWith(" is not connected')"));
  EXPECT_EQ(busCall({"com.quorvastine.Sender.SetIMacBrightness", "40", ""}), "()");
  EXPECT_TRUE(busCall({"com.quorvastine.Sender.GetIMacStatus", "nobody"})
                  .contains("com.quorvastine.Sender.Error.UnknownIMac"));
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramTest, KilledFirstIsReplacedByTheNextLaunch) {
  QProcess& first = launchFirst();
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  finish(first);
  QProcess& next = launchFirst();
  QProcess& later = launch({}, environment());
  finish(later);
  EXPECT_EQ(later.exitCode(), 0);
  EXPECT_TRUE(waitForLog(next, "request from a later launch: []"));
}

TEST_F(ProgramTest, QuitSignalsEndItInOrder) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    QProcess& program = launchFirst();
    ::kill(static_cast<pid_t>(program.processId()), signal);
    finish(program);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString output = log(program);
    const auto stopped = output.indexOf("reason=sender_quit");
    const auto terminated = output.indexOf("devices marked disconnected");
    EXPECT_GE(stopped, 0) << output.toStdString();
    EXPECT_GT(terminated, stopped) << output.toStdString();
  }
}

TEST_F(ProgramTest, OnAnXServerTheMainWindowIsMappedAndStaysSoOnReopen) {
  std::string error;
  auto server = qv::test::XvfbServer::start({}, &error);
  ASSERT_NE(server, nullptr) << error;
  QProcessEnvironment env = environment(false);
  env.insert("DISPLAY", QString::fromStdString(server->display()));
  QProcess& first = launch({}, env);
  ASSERT_TRUE(waitForLog(first, "launch: finished")) << log(first).toStdString();
  QDeadlineTimer deadline(20000);
  while (!mainWindowViewable(server->display()) && !deadline.hasExpired()) first.waitForReadyRead(50);
  EXPECT_TRUE(mainWindowViewable(server->display()));

  QProcess& bare = launch({}, env);
  finish(bare);
  EXPECT_EQ(bare.exitCode(), 0);
  EXPECT_TRUE(waitForLog(first, "request from a later launch: []"));
  EXPECT_TRUE(mainWindowViewable(server->display()));

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  finish(first);
  EXPECT_EQ(first.exitCode(), 0);
}

// With a tray host on its bus the program may hide its window; a bare second launch brings it back.
class ProgramTrayHostTest : public ProgramTest {
 protected:
  // Asks the main window to close as a window manager would.
  static void closeMainWindow(const std::string& display) {
    const Window window = mappedMainWindow(display);
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    EXPECT_NE(event.xclient.window, 0u);
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(x);
  }

  // Waits up to 20 s for the main window to be mapped or not, reading `process`'s output meanwhile.
  bool awaitMainWindow(QProcess& process, const std::string& display, bool viewable) {
    QDeadlineTimer deadline(20000);
    while (mainWindowViewable(display) != viewable && !deadline.hasExpired()) process.waitForReadyRead(20);
    return mainWindowViewable(display) == viewable;
  }
};

TEST_F(ProgramTrayHostTest, AHiddenWindowReturnsOnABareSecondLaunch) {
  StatusNotifierWatcherStandIn watcher;
  ASSERT_EQ(watcher.start(busAddress_).toStdString(), "");
  std::string error;
  auto server = qv::test::XvfbServer::start({}, &error);
  ASSERT_NE(server, nullptr) << error;
  QProcessEnvironment env = environment(false);
  env.insert("DISPLAY", QString::fromStdString(server->display()));
  env.insert("QT_QPA_PLATFORMTHEME", "generic");
  QProcess& first = launch({}, env);
  ASSERT_TRUE(waitForLog(first, "launch: finished")) << log(first).toStdString();
  ASSERT_TRUE(awaitMainWindow(first, server->display(), true));
  QDeadlineTimer deadline(20000);
  const auto registered = [&] {
    for (const auto& registration : watcher.registrations())
      if (registration.callerPid == static_cast<uint>(first.processId())) return true;
    return false;
  };
  while (!registered() && !deadline.hasExpired()) first.waitForReadyRead(20);
  ASSERT_TRUE(registered()) << log(first).toStdString();

  closeMainWindow(server->display());
  ASSERT_TRUE(awaitMainWindow(first, server->display(), false)) << log(first).toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);

  QElapsedTimer clock;
  clock.start();
  QProcess& bare = launch({}, env);
  finish(bare);
  EXPECT_EQ(bare.exitCode(), 0);
  EXPECT_TRUE(awaitMainWindow(first, server->display(), true)) << log(first).toStdString();
  std::printf("hidden window mapped again %lld ms after the second launch started\n",
              static_cast<long long>(clock.elapsed()));

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  finish(first);
  EXPECT_EQ(first.exitCode(), 0);
}

// A panel that starts after the sender, as at login: the item registers once the host is there.
TEST_F(ProgramTrayHostTest, TheItemComesWhenATrayHostStartsLater) {
  std::string error;
  auto server = qv::test::XvfbServer::start({}, &error);
  ASSERT_NE(server, nullptr) << error;
  QProcessEnvironment env = environment(false);
  env.insert("DISPLAY", QString::fromStdString(server->display()));
  env.insert("QT_QPA_PLATFORMTHEME", "generic");
  QProcess& first = launch({}, env);
  ASSERT_TRUE(waitForLog(first, "launch: finished")) << log(first).toStdString();
  ASSERT_TRUE(awaitMainWindow(first, server->display(), true));

  StatusNotifierWatcherStandIn watcher;
  ASSERT_EQ(watcher.start(busAddress_).toStdString(), "");
  const auto registered = [&] {
    for (const auto& registration : watcher.registrations())
      if (registration.callerPid == static_cast<uint>(first.processId())) return true;
    return false;
  };
  QDeadlineTimer deadline(20000);
  while (!registered() && !deadline.hasExpired()) first.waitForReadyRead(20);
  EXPECT_TRUE(registered()) << log(first).toStdString();

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  finish(first);
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
