#pragma once
// The sender program once it holds the single-instance role: the start-up in its fixed order (the legacy
// import, the service, the launch arguments, the main window), the launch-finished steps, the hand-offs of
// later launches, the quit events and the steps on termination. Main thread.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>

#include "platform/defaults/defaults.h"
#include "sender/relays/session_relays.h"
#include "sender/shell/app/main_window.h"
#include "sender/shell/app/settings_window.h"
#include "sender/views/statusmenu/shell_commands.h"
#include "sender/views/statusmenu/status_item_controller.h"

class KXDisplaySenderService;
class KXReduceMotionSetting;
class KXSingleInstance;
struct KXServiceEnvironment;

class KXDisplaySenderApp : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kLocationCheckDelay{1500};

  struct Options {
    // Where the legacy import reads and writes: the standard defaults and the user's data folder.
    qv::defaults::Domain* defaults = nullptr;
    std::optional<std::filesystem::path> applicationSupport;
    std::function<KXServiceEnvironment()> serviceEnvironment;
    KXMainWindow::ContentFactory content;
    // The settings window's content; without it the settings command stays disabled.
    KXSettingsWindow::ContentFactory settingsContent;
    KXShellCommands commands;
    // Once the service exists, before the launch arguments: what works on it from outside the windows.
    std::function<void(KXDisplaySenderService& service)> serviceReady;
    // Opens the desktop's display settings (the status menu's arrange command).
    std::function<void()> openDisplaysSettings;
    // The automation's entry for this launch's arguments, and for each later launch's (with arguments).
    std::function<void(const QStringList& arguments)> launchArguments;
    std::function<void(const QStringList& arguments)> handedOverArguments;
    // The process-wide calls that mark the virtual audio and camera devices disconnected.
    std::unique_ptr<KXSessionAudioRelay> audio;
    std::unique_ptr<KXSessionCameraRelay> camera;
  };

  // `arguments` are the process's, the program first.
  KXDisplaySenderApp(const QStringList& arguments, KXSingleInstance& instance, Options options,
                     QObject* parent = nullptr);
  ~KXDisplaySenderApp() override;

  KXDisplaySenderService& service() { return *service_; }
  KXMainWindow* mainWindow() const { return mainWindow_.data(); }
  KXSettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
  KXDisplaySenderStatusItemController& statusItemController() { return *statusItemController_; }

  // The quit event (signals, the desktop's logout): open dialogs are dismissed first, then the service quits.
  void handleQuitEvent();

 private:
  void finishLaunching();
  void resetDevicesIfIdle();
  void checkAppLocation();
  void reopen();
  void handleRequest(const QStringList& arguments);
  void willTerminate();
  void showMainWindow();
  void makeStatusItemController();
  KXServiceEnvironment withRoleHandedToNewInstance(KXServiceEnvironment environment);

  QStringList arguments_;
  KXSingleInstance& instance_;
  Options options_;
  KXDisplaySenderService* service_ = nullptr;
  QPointer<KXMainWindow> mainWindow_;
  std::unique_ptr<KXSettingsWindow> settingsWindow_;
  // Members, so that they go before the service (a child object) does.
  std::unique_ptr<KXReduceMotionSetting> reduceMotion_;
  std::unique_ptr<KXDisplaySenderStatusItemController> statusItemController_;
};
