#pragma once
// The desktop's tray host, as the status-bar item needs it: whether one is there now, and a call each time
// one may have come (a panel that starts after the sender, as at login). Qt decides once per process, the
// first time it is asked, whether it draws tray items over D-Bus; asking it only once a host is registered
// keeps that decision from being made before the panel is up. Main thread.

#include <QObject>
#include <functional>

class KXTrayHost : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

  // With a session bus: a registered host and Qt's agreement; without one, Qt's answer alone.
  static bool available();

  // Calls `appeared` when the host registry comes onto the session bus or a host registers with it.
  explicit KXTrayHost(std::function<void()> appeared, QObject* parent = nullptr);

 private slots:
  void hostRegistered();

 private:
  std::function<void()> appeared_;
};
