// The program object on a service wired for tests: start-up order, launch-finished steps and hand-offs.
#include "sender/shell/app/sender_application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <fstream>
#include <functional>
#include <optional>

#include "sender/shell/app/legacy_compat.h"
#include "sender/shell/app/main_window_presence.h"
#include "sender/shell/app/session_summary_view.h"
#include "sender/shell/app/single_instance.h"
#include "tests/sender/service/service_fixture.h"

namespace {

class SenderApplicationTest : public service_test::ServiceFixture {
 protected:
  SenderApplicationTest() : instance_(folder_ / "run", scheduler_) {
    EXPECT_EQ(instance_.claim({}), KXSingleInstance::Claim::first);
  }

  std::unique_ptr<KXDisplaySenderApp> start(const QStringList& arguments, bool withSettings = false) {
    KXDisplaySenderApp::Options options;
    options.defaults = defaults_.get();
    options.applicationSupport = folder_ / "support";
    options.serviceEnvironment = [this] {
      // The legacy import has run by the time the service is made.
      importDoneBeforeService_ = defaults_->boolValue(std::string(KZLegacyCompat::kImportedKey));
      KXServiceEnvironment environment = serviceEnvironment();
      if (newInstance_) environment.startNewInstance = newInstance_;
      return environment;
    };
    options.content = [](KXDisplaySenderService& service, QWidget* parent) {
      return new KXSessionSummaryView(service, parent);
    };
    if (withSettings) {
      options.settingsContent = [this](KXDisplaySenderService&, QWidget* parent) {
        ++settingsViewsMade_;
        return new QWidget(parent);
      };
    }
    options.launchArguments = [this](const QStringList& arguments) { launches_.push_back(arguments); };
    options.handedOverArguments = [this](const QStringList& arguments) { handOvers_.push_back(arguments); };
    auto audio = std::make_unique<KXMemoryAudioRelay>();
    auto camera = std::make_unique<KXMemoryCameraRelay>();
    audio_ = audio.get();
    camera_ = camera.get();
    audio_->virtualDeviceConnected = true;
    options.audio = std::move(audio);
    options.camera = std::move(camera);
    return std::make_unique<KXDisplaySenderApp>(arguments, instance_, std::move(options));
  }

  KXSingleInstance instance_;
  std::function<bool()> newInstance_;  // the relaunch's start, when not the fixture's
  bool importDoneBeforeService_ = false;
  int settingsViewsMade_ = 0;
  std::vector<QStringList> launches_;
  std::vector<QStringList> handOvers_;
  KXMemoryAudioRelay* audio_ = nullptr;
  KXMemoryCameraRelay* camera_ = nullptr;
};

TEST_F(SenderApplicationTest, StartsInOrderAndResetsTheDevicesOnceLaunched) {
  std::filesystem::create_directories(folder_ / "support" / "Mirelkant" / "Sender");
  auto app = start({"quorvastine", "--connect", "--session", "1"});
  EXPECT_TRUE(importDoneBeforeService_);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "support" / "Quorvastine" / "Sender"));
  EXPECT_EQ(launches_, (std::vector<QStringList>{{"--connect", "--session", "1"}}));
  ASSERT_NE(app->mainWindow(), nullptr);
  EXPECT_TRUE(app->mainWindow()->isVisible());
  EXPECT_TRUE(app->statusItemController().hasActivated());  // by the main window's first show
  EXPECT_EQ(audio_->builtInRestores, 0);

  QCoreApplication::processEvents();
  EXPECT_EQ(audio_->builtInRestores, 1);
  EXPECT_FALSE(audio_->virtualDeviceConnected);
  EXPECT_TRUE(camera_->postedDisconnect);
}

TEST_F(SenderApplicationTest, LaterLaunchesReopenTheWindowOrGoToTheAutomation) {
  auto app = start({"quorvastine"});
  app->mainWindow()->hide();
  emit instance_.requestReceived({});
  EXPECT_TRUE(app->mainWindow()->isVisible());
  EXPECT_EQ(KXMainWindowPresence::policy(), KXMainWindowPresence::Policy::regular);
  emit instance_.requestReceived({"--disconnect"});
  EXPECT_EQ(launches_, (std::vector<QStringList>{{}}));
  EXPECT_EQ(handOvers_, (std::vector<QStringList>{{"--disconnect"}}));
}

TEST_F(SenderApplicationTest, QuitEventStopsTheSessionsThroughTheService) {
  auto app = start({"quorvastine"});
  app->handleQuitEvent();
  EXPECT_TRUE(app->service().userQuitPending() || terminations_ == 1);
  scheduler_.advance(KXDisplaySenderService::kQuitFallback);
  EXPECT_EQ(terminations_, 1);
}

// The new instance finds the lock free; one that fails to start leaves this one holding it again.
TEST_F(SenderApplicationTest, RelaunchHandsTheInstanceLockToTheNewInstance) {
  for (const bool starts : {false, true}) {
    SCOPED_TRACE(starts);
    std::optional<KXSingleInstance::Claim> newcomer;
    newInstance_ = [&] {
      KXSingleInstance other(folder_ / "run", scheduler_);
      newcomer = other.claim({});
      return starts;
    };
    auto app = start({"quorvastine"});
    app->service().restartAfterPermissionChange();
    scheduler_.advance(KXDisplaySenderService::kQuitFallback);
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(*newcomer, KXSingleInstance::Claim::first);
    EXPECT_EQ(instance_.isFirst(), !starts);
  }
}

TEST_F(SenderApplicationTest, SettingsCommandOpensOneSettingsWindow) {
  auto withoutSettings = start({"quorvastine"});
  EXPECT_EQ(withoutSettings->settingsWindow(), nullptr);
  withoutSettings.reset();

  auto app = start({"quorvastine"}, true);
  QAction* settings = app->mainWindow()->menuBar()->actions()[0]->menu()->actions()[2];
  ASSERT_TRUE(settings->isEnabled());
  settings->trigger();
  settings->trigger();
  QWidget* window = app->settingsWindow()->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(settingsViewsMade_, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->objectName(), "settings");
  EXPECT_EQ(window->size(), QSize(KXSettingsWindow::kWidth, KXSettingsWindow::kIdealHeight));
  EXPECT_EQ(window->minimumHeight(), KXSettingsWindow::kMinimumHeight);
  EXPECT_EQ(window->maximumWidth(), KXSettingsWindow::kWidth);
}

}  // namespace
