#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <set>

#include "sender/shell/app/app_location.h"
#include "sender/texts/kz_ui_text.h"

namespace {

using Location = KZAppLocation::Location;

TEST(AppLocation, Classification) {
  const std::set<std::string> existing = {"/home/u/src/build/ci/CMakeCache.txt", "/usr/local/bin/quorvastine"};
  auto exists = [&existing](const std::string& path) { return existing.contains(path); };
  struct Case {
    const char* program;
    Location expected;
  };
  const Case cases[] = {
      {"/usr/bin/quorvastine", {Location::installed, {}}},
      {"/opt/quorvastine/bin/quorvastine", {Location::installed, {}}},
      {"/home/u/.local/bin/quorvastine", {Location::installed, {}}},
      {"/home/u/src/build/ci/sender/shell/quorvastine", {Location::development, {}}},
      {"/tmp/unpacked/quorvastine", {Location::development, {}}},
      {"/var/tmp/quorvastine", {Location::development, {}}},
      {"/home/u/Downloads/quorvastine", {Location::notInstalled, "/usr/local/bin/quorvastine"}},
      {"/home/u/.localother/quorvastine", {Location::notInstalled, "/usr/local/bin/quorvastine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(KZAppLocation::of(c.program, "/home/u", exists), c.expected);
  }
  EXPECT_EQ(KZAppLocation::of("/home/u/Downloads/quorvastine", "/home/u",
                                            [](const std::string& path) { return path == "/usr/bin/quorvastine"; }),
            (Location{Location::notInstalled, "/usr/bin/quorvastine"}));
  EXPECT_EQ(KZAppLocation::of("/media/stick/quorvastine", "/home/u", [](const std::string&) {
              return false;
            }),
            (Location{Location::notInstalled, std::nullopt}));
}

TEST(AppLocation, AlertTextsPerLanguage) {
  KZUIText::setCurrent(KXDisplaySenderLanguage::german);
  auto german = KZAppLocation::alertTexts(false, KXDisplaySenderLanguage::german);
  EXPECT_EQ(german.message, "Move Quorvastine to Applications");
  EXPECT_EQ(german.firstButton, "Quit and Show Applications");
  EXPECT_EQ(german.secondButton, "Not Now");

  auto chinese = KZAppLocation::alertTexts(true, KXDisplaySenderLanguage::chinese);
  EXPECT_EQ(chinese.message, "「应用程序」里已经有 Quorvastine");
  EXPECT_EQ(chinese.firstButton, "打开「应用程序」里的");
  EXPECT_EQ(chinese.secondButton, "以后再说");

  KZUIText::setCurrent(KXDisplaySenderLanguage::japanese);
  auto japanese = KZAppLocation::alertTexts(true, KXDisplaySenderLanguage::japanese);
  EXPECT_EQ(japanese.message, KZUIText::japanese().at("Quorvastine is already in Applications"));
  EXPECT_EQ(japanese.informative, KZUIText::japanese().at(
                                      "The copy you opened is not in Applications, so it cannot update itself or open "
                                      "at login. Use the one in Applications instead."));
  EXPECT_EQ(japanese.secondButton, KZUIText::japanese().at("Not Now"));
  KZUIText::setCurrent(KXDisplaySenderLanguage::english);
}

// Runs the alert and chooses the button with `label` as soon as it is up.
struct AlertRun {
  std::vector<std::string> calls;
  std::string shownMessage;

  void run(const Location& location, const std::string& label) {
    QTimer::singleShot(0, [this, label] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shownMessage = box->text().toStdString();
      for (QAbstractButton* button : box->buttons())
        if (button->text().toStdString() == label) return button->click();
      ADD_FAILURE() << "no button " << label;
      box->reject();
    });
    KZAppLocation::Actions actions;
    actions.openFolder = [this](const std::filesystem::path& folder) { calls.push_back("open " + folder.string()); };
    actions.startCopy = [this](const std::filesystem::path& program) { calls.push_back("start " + program.string()); };
    actions.quit = [this] { calls.push_back("quit"); };
    KZAppLocation::checkAtLaunch(location, KXDisplaySenderLanguage::english, actions);
  }
};

TEST(AppLocation, AlertChoices) {
  {
    AlertRun notNow;
    notNow.run({Location::notInstalled, std::nullopt}, "Not Now");
    EXPECT_EQ(notNow.shownMessage, "Move Quorvastine to Applications");
    EXPECT_TRUE(notNow.calls.empty());
  }
  {
    AlertRun show;
    show.run({Location::notInstalled, std::nullopt}, "Quit and Show Applications");
    ASSERT_EQ(show.calls.size(), 2u);
    EXPECT_TRUE(show.calls[0].starts_with("open ") && show.calls[0].ends_with("/.local/bin")) << show.calls[0];
    EXPECT_EQ(show.calls[1], "quit");
  }
  {
    AlertRun copy;
    copy.run({Location::notInstalled, "/usr/bin/quorvastine"}, "Open the One in Applications");
    EXPECT_EQ(copy.calls, (std::vector<std::string>{"start /usr/bin/quorvastine", "quit"}));
  }
}

TEST(AppLocation, NoAlertWhenInstalledOrInDevelopment) {
  for (Location location : {Location{Location::installed, {}}, Location{Location::development, {}}}) {
    bool called = false;
    KZAppLocation::Actions actions{[&](auto&) { called = true; }, [&](auto&) { called = true; },
                                                   [&] { called = true; }};
    KZAppLocation::checkAtLaunch(location, KXDisplaySenderLanguage::english, actions);
    EXPECT_FALSE(called);
  }
}

}  // namespace
