// The main window, its presence and the auxiliary windows, on a service wired for tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "sender/shell/app/auxiliary_window.h"
#include "sender/shell/app/main_window.h"
#include "sender/shell/app/main_window_presence.h"
#include "sender/shell/app/session_summary_view.h"
#include "sender/texts/kz_ui_text.h"
#include "tests/sender/service/service_fixture.h"

namespace {

using Kind = KZAuxiliaryWindow::Kind;
using Policy = KXMainWindowPresence::Policy;

class MainWindowTest : public service_test::ServiceFixture {
 protected:
  std::unique_ptr<KXMainWindow> makeWindow(KXShellCommands commands = {}) {
    auto window = std::make_unique<KXMainWindow>(
        makeService(), [](KXDisplaySenderService& service, QWidget* parent) {
          return new KXSessionSummaryView(service, parent);
        },
        std::move(commands));
    return window;
  }

  static std::vector<std::pair<std::string, bool>> menuItems(KXMainWindow& window) {
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* menu : window.menuBar()->actions()) {
      items.emplace_back(menu->text().toStdString(), true);
      for (QAction* item : menu->menu()->actions())
        if (!item->isSeparator()) items.emplace_back("  " + item->text().toStdString(), item->isEnabled());
    }
    return items;
  }
};

TEST_F(MainWindowTest, NamedAndSizedWithTheSummaryOfTheSessions) {
  auto window = makeWindow();
  EXPECT_EQ(window->objectName(), "main");
  EXPECT_EQ(window->windowTitle(), "Quorvastine");
  EXPECT_EQ(window->size(), QSize(KXMainWindow::kDefaultWidth, KXMainWindow::kDefaultHeight));
  EXPECT_EQ(window->centralWidget()->minimumWidth(), KXMainWindow::kMinimumContentWidth);
  auto* summary = window->findChild<QLabel*>("summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text().toStdString(), service_->summaryStatusText());
  const auto sessionLines = window->findChildren<QLabel*>("session");
  ASSERT_EQ(sessionLines.size(), static_cast<qsizetype>(service_->sessions().size()));
  EXPECT_TRUE(sessionLines[0]->text().startsWith(
      QString::fromStdString(service_->sessionTitle(*service_->sessions()[0]))));
  service_->addSession();
  EXPECT_EQ(window->findChildren<QLabel*>("session").size(), 2);
}

TEST_F(MainWindowTest, MenusPerLanguageWithUnfilledCommandsDisabled) {
  int updateChecks = 0;
  KXShellCommands commands;
  commands.checkForUpdates = [&] { ++updateChecks; };
  auto window = makeWindow(commands);
  service_->setLanguage(KXDisplaySenderLanguage::chinese);
  using Items = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(menuItems(*window), (Items{{"Quorvastine", true},
                                       {"  检查更新…", true},
                                       {"  设置…", false},
                                       {"  退出 Quorvastine", true},
                                       {"帮助", true},
                                       {"  复制诊断信息", false},
                                       {"  权限与驱动指南", false},
                                       {"  联系支持…", false}}));
  window->menuBar()->actions()[0]->menu()->actions()[0]->trigger();
  EXPECT_EQ(updateChecks, 1);

  KZUIText::setCurrent(KXDisplaySenderLanguage::japanese);
  service_->setLanguage(KXDisplaySenderLanguage::japanese);
  const Items japanese = menuItems(*window);
  EXPECT_EQ(japanese[1].first, "  " + KZUIText::japanese().at("Check for Updates…"));
  EXPECT_EQ(japanese[2].first, "  設定…");
  EXPECT_EQ(japanese[3].first, "  Quorvastineを終了");
  EXPECT_EQ(japanese[5].first, "  " + KZUIText::japanese().at("Copy Diagnostics"));
  KZUIText::setCurrent(KXDisplaySenderLanguage::english);
}

TEST_F(MainWindowTest, QuitCommandQuitsThroughTheService) {
  auto window = makeWindow();
  EXPECT_EQ(window->quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
  window->quitAction()->trigger();
  EXPECT_TRUE(service_->userQuitPending() || terminations_ == 1);
  scheduler_.advance(KXDisplaySenderService::kQuitFallback);
  EXPECT_EQ(terminations_, 1);
}

TEST_F(MainWindowTest, ClosingHidesOnlyWithTheIconOnAndATrayHost) {
  auto window = makeWindow();
  bool iconOn = true, trayHost = true;
  KXMainWindowPresence::observeMainWindowClose([&] { return iconOn; });
  KXMainWindowPresence::setTrayAvailability([&] { return trayHost; });
  struct Case {
    bool iconOn, trayHost;
    bool hidden;
    Policy policy;
  };
  for (Case c : {Case{true, true, true, Policy::accessory}, Case{false, true, false, Policy::regular},
                 Case{true, false, false, Policy::regular}}) {
    SCOPED_TRACE(std::to_string(c.iconOn) + std::to_string(c.trayHost));
    iconOn = c.iconOn;
    trayHost = c.trayHost;
    window->show();
    KXMainWindowPresence::mainWindowShown();
    EXPECT_TRUE(window->close() == false);  // the close never destroys or quits
    EXPECT_EQ(window->isHidden(), c.hidden);
    EXPECT_EQ(KXMainWindowPresence::policy(), c.policy);
    if (!c.hidden) {
      EXPECT_TRUE(window->isMinimized());
    }
  }
  window->hide();
  EXPECT_TRUE(KXMainWindowPresence::show());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(KXMainWindowPresence::policy(), Policy::regular);
  window.reset();
  EXPECT_FALSE(KXMainWindowPresence::show());
  KXMainWindowPresence::setTrayAvailability([] { return false; });
}

class Content : public QWidget {
 public:
  explicit Content(QSize size, int* made) {
    setFixedSize(size);
    ++*made;
  }
};

TEST(AuxiliaryWindow, OneWindowPerKindRaisedAndRetitled) {
  int made = 0, closed = 0;
  auto content = [&] { return new Content({200, 100}, &made); };
  KZAuxiliaryWindow::show(Kind::permissions, "Old", false, {}, [&] { ++closed; }, content);
  QWidget* window = KZAuxiliaryWindow::window(Kind::permissions);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), "quorvastine.permissions");
  KZAuxiliaryWindow::show(Kind::permissions, "New", false, {}, [&] { closed += 100; }, content);
  EXPECT_EQ(KZAuxiliaryWindow::window(Kind::permissions), window);
  EXPECT_EQ(window->windowTitle(), "New");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(window->size(), QSize(200, 100));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());

  window->close();  // as by its close button
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(KZAuxiliaryWindow::window(Kind::permissions), nullptr);
  KZAuxiliaryWindow::close(Kind::permissions);
  EXPECT_EQ(closed, 1);

  KZAuxiliaryWindow::show(Kind::permissions, "Again", false, {}, nullptr, content);
  EXPECT_EQ(made, 2);
  KZAuxiliaryWindow::close(Kind::permissions);
  EXPECT_EQ(closed, 1);
}

TEST(AuxiliaryWindow, ResizableStartsAtFittingSizePlusExtra) {
  int made = 0;
  KZAuxiliaryWindow::show(Kind::camera, "Camera", true, QSizeF(220, 123.75), nullptr,
                          [&] { return new Content({320, 180}, &made); });
  QWidget* window = KZAuxiliaryWindow::window(Kind::camera);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), "quorvastine.camera");
  EXPECT_EQ(window->size(), QSize(540, 304));
  EXPECT_LT(window->minimumSize().width(), window->maximumSize().width());
  KZAuxiliaryWindow::close(Kind::camera);
  EXPECT_EQ(KZAuxiliaryWindow::window(Kind::camera), nullptr);
}

TEST(AuxiliaryWindow, RawValues) {
  EXPECT_EQ(KZAuxiliaryWindow::fromRawValue("about"), Kind::about);
  EXPECT_EQ(KZAuxiliaryWindow::fromRawValue("camera"), Kind::camera);
  EXPECT_EQ(KZAuxiliaryWindow::fromRawValue("Camera"), std::nullopt);
  EXPECT_EQ(KZAuxiliaryWindow::identifier(Kind::about), "quorvastine.about");
}

}  // namespace
