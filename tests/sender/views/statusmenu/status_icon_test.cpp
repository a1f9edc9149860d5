// The status-bar icon's looks in pixels, its pulse in virtual time, its pause while the menu is open, the
// coalesced updates, and the stored show-the-icon choice.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include "sender/service/menu_bar_icon_preference.h"
#include "sender/shell/app/main_window_presence.h"
#include "sender/views/statusmenu/menu_bar_icon_styler.h"
#include "tests/sender/views/statusmenu/status_menu_fixture.h"

namespace status_menu_test {
namespace {

using Styler = KZMenuBarIconStyler;

int maxAlpha(const QImage& image) {
  int alpha = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
  return alpha;
}

bool greenAt(const QImage& image, int x, int y) {
  const QColor colour = QColor::fromRgba(image.pixel(x, y));
  return colour.alpha() == 255 && colour.green() > 150 && colour.red() < 100 && colour.blue() < 120;
}

// The dot's centre: the symbol's centre moved by half the symbol less one point.
constexpr int kDot = Styler::kCanvasSize / 2 + Styler::kSymbolSize / 2 - 1;

TEST(MenuBarIconLooks, IdleIsDimmedAndConnectedCarriesTheDot) {
  const QImage idle = Styler::paint(Styler::kIdleOpacity, false);
  const QImage full = Styler::paint(1.0, false);
  const QImage connected = Styler::paint(1.0, true);
  EXPECT_EQ(maxAlpha(full), 255);
  EXPECT_NEAR(maxAlpha(idle), 128, 2);
  EXPECT_TRUE(greenAt(connected, kDot, kDot));
  EXPECT_TRUE(greenAt(connected, kDot - 2, kDot));
  EXPECT_TRUE(greenAt(connected, kDot + 1, kDot + 1));
  EXPECT_FALSE(greenAt(connected, kDot - 4, kDot));
  EXPECT_FALSE(greenAt(full, kDot, kDot));
}

TEST(MenuBarIconLooks, ThePulseEasesBetweenFullAndThreeTenths) {
  struct Case {
    double seconds;
    double opacity;
  };
  for (const Case& c : {Case{0, 1.0}, Case{0.45, 0.65}, Case{0.9, 0.3}, Case{1.35, 0.65}, Case{1.8, 1.0}})
    EXPECT_NEAR(Styler::pulseOpacity(c.seconds), c.opacity, 1e-3) << c.seconds;
  // Ease in and out: slow at the ends, fast in the middle.
  EXPECT_LT(1.0 - Styler::pulseOpacity(0.09), 0.7 * 0.05);
  EXPECT_GT(Styler::pulseOpacity(0.405) - Styler::pulseOpacity(0.495), 0.7 * 0.1);
}

TEST(MenuBarIconPreference, AStoredBooleanIsUsedAndAnythingElseShowsTheIcon) {
  char pattern[] = "/tmp/qv-icon-pref-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  qv::defaults::Domain defaults("com.quorvastine.sender", folder);
  const char* key = "qm.kxdisplaysender.showsMenuBarIcon";
  EXPECT_TRUE(KXMenuBarIconPreference::load(defaults));
  struct Case {
    qv::defaults::Value stored;
    bool shows;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}, Case{"false", true}, Case{0, true}}) {
    defaults.set(key, c.stored);
    EXPECT_EQ(KXMenuBarIconPreference::load(defaults), c.shows);
  }
  std::filesystem::remove_all(folder);
}

class StatusIconTest : public StatusMenuFixture {
 protected:
  void SetUp() override { KXMainWindowPresence::setTrayAvailability([] { return true; }); }
  void TearDown() override { KXMainWindowPresence::setTrayAvailability([] { return false; }); }

  // A session that says it is dialling.
  void startDialing() {
    makeSessions(1);
    session(0).setStatus(KXDisplaySenderStatusState::connecting("Studio"));
    ASSERT_EQ(service_->menuBarIconState(), KZMenuBarIconState::connecting);
  }

  // The frames painted while virtual time moves on by `duration`.
  std::vector<QImage> framesDuring(std::chrono::milliseconds duration) {
    const std::size_t before = icons_.size();
    for (auto step = 0ms; step < duration; step += 20ms) scheduler_.advance(20ms);
    return {icons_.begin() + static_cast<std::ptrdiff_t>(before), icons_.end()};
  }
};

TEST_F(StatusIconTest, FollowsTheServiceOncePerTurnAndNotAgainForTheSameState) {
  makeSessions(1);
  makeController().activate();
  ASSERT_EQ(icons_.size(), 1u);
  EXPECT_NEAR(maxAlpha(icons_.back()), 128, 2);
  EXPECT_EQ(controller_->statusItem()->toolTip(), "Quorvastine: external display\nReady");
  service_->setLargeCursor(true);
  service_->setLargeCursor(false);
  scheduler_.runDue();
  EXPECT_EQ(icons_.size(), 1u);

  connect(0);
  scheduler_.runDue();
  ASSERT_EQ(icons_.size(), 2u);
  EXPECT_TRUE(greenAt(icons_.back(), kDot, kDot));
  EXPECT_EQ(controller_->statusItem()->toolTip(), "Quorvastine: external display\n1 of 1 sessions connected");
}

TEST_F(StatusIconTest, ConnectingPulsesExceptWhileTheMenuIsOpenOrMotionIsReduced) {
  startDialing();
  makeController().activate();
  const std::vector<QImage> pulse = framesDuring(1800ms);
  ASSERT_GE(pulse.size(), 20u);
  int lowest = 255;
  for (const QImage& frame : pulse) {
    const int alpha = maxAlpha(frame);
    EXPECT_GE(alpha, 74);  // 0.3 of full, rounded
    EXPECT_LE(alpha, 255);
    EXPECT_FALSE(greenAt(frame, kDot, kDot));
    lowest = std::min(lowest, alpha);
  }
  EXPECT_LE(lowest, 80);

  open();
  ASSERT_EQ(maxAlpha(icons_.back()), 255);
  EXPECT_TRUE(framesDuring(1s).empty());
  close();
  EXPECT_GE(framesDuring(1s).size(), 10u);

  reduceMotion_ = true;
  open();
  close();
  EXPECT_EQ(maxAlpha(icons_.back()), 255);
  EXPECT_TRUE(framesDuring(1s).empty());
}

}  // namespace
}  // namespace status_menu_test
