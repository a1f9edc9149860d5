#pragma once
// A private D-Bus daemon for one test suite, serving small stand-ins for logind (manager and two login
// sessions) and the desktop's screen saver on one connection; the code under test gets another.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

class FakeLogindManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  static constexpr const char* kOwnSessionPath = "/org/freedesktop/login1/session/_31";
  static constexpr const char* kOtherSessionPath = "/org/freedesktop/login1/session/_32";

  // An inhibitor handed out: its arguments, and our end of the pipe whose other end the caller holds.
  struct Inhibitor {
    QString what, who, why, mode;
    int readEnd = -1;
  };
  ~FakeLogindManager() override;
  // The inhibitors whose holder has not closed its descriptor yet.
  std::vector<Inhibitor> heldInhibitors() const;

 public slots:
  QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(kOwnSessionPath); }
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);
 signals:
  void PrepareForSleep(bool start);

 private:
  std::vector<Inhibitor> inhibitors_;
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

class FakeDesktopBus {
 public:
  // Starts the daemon and registers the fakes; `name` keeps the connection names of suites apart.
  // Returns an error text, empty on success.
  QString start(const QString& name);
  void stop();

  // The connection for the code under test (serves as its "system" and its "session" bus).
  QDBusConnection observerBus() const { return QDBusConnection(observerName_); }

  FakeLogindManager manager;
  FakeLogindSession ownSession;
  FakeLogindSession otherSession;
  FakeScreenSaver screenSaver;        // at /org/freedesktop/ScreenSaver
  FakeScreenSaver legacyScreenSaver;  // at /ScreenSaver

 private:
  std::unique_ptr<QProcess> daemon_;
  QString fakesName_;
  QString observerName_;
};
