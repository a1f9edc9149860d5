#pragma once
// The program `quorvastine` as a process: each test gives it its own home, XDG folders, runtime folder and
// session bus, and the offscreen platform unless it asks for a display.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    for (const char* folder : {"home", "config", "data", "cache", "run"}) QDir(root_.path()).mkpath(folder);
    QFile::setPermissions(root_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                               "--address=unix:tmpdir=" + root_.path()});
    ASSERT_TRUE(bus_.waitForStarted(5000));
    while (!bus_.canReadLine()) ASSERT_TRUE(bus_.waitForReadyRead(5000));
    busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
  }
  void TearDown() override {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
    bus_.kill();
    bus_.waitForFinished(5000);
  }

  // The mapped top-level window titled "Quorvastine" on `display`; 0 when there is none.
  static Window mappedMainWindow(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return 0;
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
          if (std::string(name) == "Quorvastine" && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
              attributes.map_state == IsViewable)
            found = children[i];
          XFree(name);
        }
      }
      XFree(children);
    }
    XCloseDisplay(x);
    return found;
  }

  // Without a display the program gets none; with `display` it runs on that X server through xcb.
  QProcessEnvironment environment(bool withDisplay = true, const std::string& display = {}) const {
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", root_.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root_.filePath("config"));
    env.insert("XDG_DATA_HOME", root_.filePath("data"));
    env.insert("XDG_CACHE_HOME", root_.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", root_.filePath("run"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    env.insert("QV_LOG_SYSLOG", "0");
    if (!display.empty()) {
      env.insert("DISPLAY", QString::fromStdString(display));
      env.insert("QT_QPA_PLATFORM", "xcb");
    } else if (withDisplay) {
      env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    return env;
  }

  QProcess& launch(const QStringList& arguments, const QProcessEnvironment& env) {
    processes_.push_back(std::make_unique<QProcess>());
    QProcess& process = *processes_.back();
    process.setProcessEnvironment(env);
    process.start(QV_PROGRAM, arguments);
    EXPECT_TRUE(process.waitForStarted(5000));
    return process;
  }

  // Reads the process's error output until it holds `text`; false after 20 s or when the process ends first.
  bool waitForLog(QProcess& process, const QString& text) {
    QDeadlineTimer deadline(20000);
    while (!logs_[&process].contains(text)) {
      if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
      process.waitForReadyRead(100);
      logs_[&process] += QString::fromUtf8(process.readAllStandardError());
    }
    return true;
  }
  QString log(QProcess& process) { return logs_[&process] += QString::fromUtf8(process.readAllStandardError()); }

  // Starts the first instance and waits until it has finished launching.
  QProcess& launchFirst() {
    QProcess& first = launch({}, environment());
    EXPECT_TRUE(waitForLog(first, "launch: finished")) << log(first).toStdString();
    return first;
  }

  static void finish(QProcess& process) { EXPECT_TRUE(process.waitForFinished(20000)); }

  QTemporaryDir root_;
  QProcess bus_;
  QString busAddress_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  std::map<QProcess*, QString> logs_;
};
