#include "fake_desktop_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusError>

FakeLogindManager::~FakeLogindManager() {
  for (const Inhibitor& inhibitor : inhibitors_) ::close(inhibitor.readEnd);
}

QDBusUnixFileDescriptor FakeLogindManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                                   const QString& mode) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  inhibitors_.push_back({what, who, why, mode, ends[0]});
  const QDBusUnixFileDescriptor handedOut(ends[1]);  // holds its own duplicate
  ::close(ends[1]);
  return handedOut;
}

// A pipe's read end reports a hang-up once every write end is closed.
std::vector<FakeLogindManager::Inhibitor> FakeLogindManager::heldInhibitors() const {
  std::vector<Inhibitor> held;
  for (const Inhibitor& inhibitor : inhibitors_) {
    pollfd end{inhibitor.readEnd, 0, 0};
    if (::poll(&end, 1, 0) == 0) held.push_back(inhibitor);
  }
  return held;
}

QString FakeDesktopBus::start(const QString& name) {
  daemon_ = std::make_unique<QProcess>();
  daemon_->start("dbus-daemon", {"--session", "--nofork", "--print-address", "--address=unix:tmpdir=/tmp"});
  if (!daemon_->waitForStarted(5000)) return "dbus-daemon did not start";
  while (!daemon_->canReadLine()) {
    if (!daemon_->waitForReadyRead(5000)) return "dbus-daemon gave no address";
  }
  const QString address = QString::fromUtf8(daemon_->readLine()).trimmed();
  fakesName_ = name + "-fakes";
  observerName_ = name + "-observer";
  QDBusConnection fakes = QDBusConnection::connectToBus(address, fakesName_);
  if (!fakes.isConnected()) return fakes.lastError().message();
  QDBusConnection::connectToBus(address, observerName_);

  constexpr auto exportAll = QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllSlots;
  const bool registered = fakes.registerObject("/org/freedesktop/login1", &manager, exportAll) &&
                          fakes.registerObject(FakeLogindManager::kOwnSessionPath, &ownSession, exportAll) &&
                          fakes.registerObject(FakeLogindManager::kOtherSessionPath, &otherSession, exportAll) &&
                          fakes.registerObject("/org/freedesktop/ScreenSaver", &screenSaver, exportAll) &&
                          fakes.registerObject("/ScreenSaver", &legacyScreenSaver, exportAll) &&
                          fakes.registerService("org.freedesktop.login1") &&
                          fakes.registerService("org.freedesktop.ScreenSaver");
  return registered ? QString() : QString("could not register the fakes: ") + fakes.lastError().message();
}

void FakeDesktopBus::stop() {
  if (!observerName_.isEmpty()) QDBusConnection::disconnectFromBus(observerName_);
  if (!fakesName_.isEmpty()) QDBusConnection::disconnectFromBus(fakesName_);
  if (daemon_) {
    daemon_->terminate();
    daemon_->waitForFinished(5000);
    daemon_.reset();
  }
}
