// Brightness and display tweaks over recording backends, and the backlight through a stand-in logind on
// a private bus with a backlight in a temporary sysfs tree.

#include <gtest/gtest.h>

// The receiver's headers come before Qt's, whose "slots" macro would rename their members.
#include "receiver/brightness/brightness.h"
#include "receiver/context/context.h"
#include "receiver/session/display_tweaks.h"
#include "tests/support/temp_folder.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QProcess>
#include <QThread>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Recorder {
  std::vector<std::pair<std::string, std::uint32_t>> backlights;
  int outputs = 1;
  std::vector<std::array<double, 3>> gains;
  int restores = 0;
};

void add_backlight(const std::filesystem::path& root, const std::string& name, const std::string& max) {
  const auto dir = root / "class" / "backlight" / name;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "max_brightness") << max << "\n";
}

class Brightness : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<kx_receiver_context>();
    kx_brightness_context& b = ctx->brightness;
    b.sysfs_root = folder.path().string();
    b.backlight = {[](void* arg, const char* device, std::uint32_t value) {
                     static_cast<Recorder*>(arg)->backlights.emplace_back(device, value);
                     return 0;
                   },
                   &rec};
    b.gamma = {[](void* arg) { return static_cast<Recorder*>(arg)->outputs; },
               [](void* arg, const double gain[3]) {
                 static_cast<Recorder*>(arg)->gains.push_back({gain[0], gain[1], gain[2]});
                 return 0;
               },
               [](void* arg) { ++static_cast<Recorder*>(arg)->restores; }, &rec};
  }
  void tweaks(const std::string& json) {
    kx_display_tweaks_on_tweaks(ctx.get(), reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  }

  qvtest::TempFolder folder;
  Recorder rec;
  std::unique_ptr<kx_receiver_context> ctx;
};

TEST_F(Brightness, LevelsAreClampedOntoEveryBacklight) {
  add_backlight(folder.path(), "panel0", "255");
  add_backlight(folder.path(), "panel1", "120000");
  add_backlight(folder.path(), "broken", "zero");
  struct Case {
    double level;
    std::uint32_t panel0, panel1;
  };
  const Case cases[] = {{1.7, 255, 120000},
                        {-0.2, 0, 0},
                        {0.5, 128, 60000},
                        {std::numeric_limits<double>::quiet_NaN(), 255, 120000}};
  for (const Case& c : cases) {
    rec.backlights.clear();
    EXPECT_EQ(kx_disp_set_brightness(&ctx->brightness, c.level), 0);
    const decltype(rec.backlights) want{{"panel0", c.panel0}, {"panel1", c.panel1}};
    EXPECT_EQ(rec.backlights, want) << c.level;
  }
  EXPECT_TRUE(rec.gains.empty()) << "backlights present: the ramps stay";
}

TEST_F(Brightness, WithoutBacklightTheRampsCarryBrightnessComposedWithNightShift) {
  ASSERT_EQ(kx_disp_set_brightness(&ctx->brightness, 0.5), 0);
  ASSERT_EQ(rec.gains.back(), (std::array<double, 3>{0.5, 0.5, 0.5}));
  tweaks("{\"nightShift\":true}");
  EXPECT_EQ(kx_night_shift_enabled(&ctx->brightness), 1);
  EXPECT_DOUBLE_EQ(rec.gains.back()[2], 0.5 * KX_NIGHT_SHIFT_GAIN[2]);
  const std::size_t applied = rec.gains.size();
  tweaks("{\"trueTone\":true}");  // Night Shift left alone; True Tone unavailable
  EXPECT_EQ(rec.gains.size(), applied);
  EXPECT_EQ(kx_night_shift_enabled(&ctx->brightness), 1);
  EXPECT_EQ(kx_true_tone_enabled(&ctx->brightness), 0);
  tweaks("{\"nightShift\":\"yes\"}");  // not a Boolean: absent
  EXPECT_EQ(rec.gains.size(), applied);
  ASSERT_EQ(kx_disp_set_brightness(&ctx->brightness, 1.0), 0);
  EXPECT_DOUBLE_EQ(rec.gains.back()[1], KX_NIGHT_SHIFT_GAIN[1]);

  kx_display_tweaks_close(ctx.get());
  kx_display_tweaks_close(ctx.get());
  EXPECT_EQ(rec.restores, 1) << "the ramps found at start come back once";
}

TEST_F(Brightness, WithoutRampsNeitherTweakIsSupported) {
  rec.outputs = 0;
  EXPECT_EQ(kx_night_shift_supported(&ctx->brightness), 0);
  EXPECT_EQ(kx_night_shift_enabled(&ctx->brightness), 0);
  EXPECT_EQ(kx_night_shift_set(&ctx->brightness, true), -1);
  EXPECT_EQ(kx_true_tone_supported(&ctx->brightness), 0);
  EXPECT_EQ(kx_true_tone_set(&ctx->brightness, true), -1);
  EXPECT_EQ(kx_disp_set_brightness(&ctx->brightness, 0.3), -1);
  kx_display_tweaks_close(ctx.get());
  EXPECT_EQ(rec.restores, 0);
}

class FakeLogindSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
 public:
  std::vector<std::tuple<QString, QString, uint>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
 public slots:
  void SetBrightness(const QString& subsystem, const QString& name, uint value) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(subsystem, name, value);
  }

 private:
  std::mutex mutex_;
  std::vector<std::tuple<QString, QString, uint>> calls_;
};

TEST(BrightnessLogind, HalfLevelSetsHalfOfMaxBrightness) {
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address", "--address=unix:tmpdir=/tmp"});
  ASSERT_TRUE(daemon.waitForStarted(5000));
  while (!daemon.canReadLine()) ASSERT_TRUE(daemon.waitForReadyRead(5000));
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

  QThread served;
  FakeLogindSession session;
  session.moveToThread(&served);
  served.start();
  {
    QDBusConnection fakes = QDBusConnection::connectToBus(address, "brightness-fakes");
    ASSERT_TRUE(fakes.registerObject("/org/freedesktop/login1/session/auto", &session, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fakes.registerService("org.freedesktop.login1")) << fakes.lastError().message().toStdString();

    qvtest::TempFolder folder;
    add_backlight(folder.path(), "intel_backlight", "19393");
    auto ctx = std::make_unique<kx_receiver_context>();
    ctx->brightness.sysfs_root = folder.path().string();
    kx_display_tweaks_open(ctx.get());
    const std::string half = "{\"level\":0.5}";
    kx_display_tweaks_on_brightness(ctx.get(), reinterpret_cast<const std::uint8_t*>(half.data()), half.size());
    const auto calls = session.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0]), "backlight");
    EXPECT_EQ(std::get<1>(calls[0]), "intel_backlight");
    EXPECT_EQ(std::get<2>(calls[0]), 9697u);
  }
  QDBusConnection::disconnectFromBus("brightness-fakes");
  served.quit();
  served.wait();
  daemon.terminate();
  daemon.waitForFinished(5000);
}

}  // namespace

#include "brightness_test.moc"
