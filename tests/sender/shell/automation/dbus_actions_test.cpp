// The automation actions on a private session bus: every method, the error of each failure, the clamp of
// the brightness and the status lines in English and Chinese.
#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "platform/log/log.h"
#include "sender/shell/automation/sender_automation.h"
#include "sender/shell/automation/sender_dbus_actions.h"
#include "sender/shell/automation/shortcut_targets.h"
#include "tests/sender/service/discovery_fixture.h"

namespace {

using namespace std::chrono_literals;

class DBusActionsTest : public service_test::DiscoveryFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address", "--address=unix:tmpdir=" + folder_.path()});
    ASSERT_TRUE(bus_.waitForStarted(5000));
    while (!bus_.canReadLine()) ASSERT_TRUE(bus_.waitForReadyRead(5000));
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    KXDisplaySenderService& service = start();
    KXSenderAutomation::Environment automation;
    automation.service = &service;
    automation.scheduler = &scheduler_;
    automation.jitter = [] { return 0.0; };
    KXSenderAutomation::install(std::move(automation));
    ASSERT_TRUE(KXSenderDBusActions::publish(service, QDBusConnection::connectToBus(address_, "sender"), &service));
    caller_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "caller"));
  }
  void TearDown() override {
    caller_.reset();
    service_.reset();
    QDBusConnection::disconnectFromBus("caller");
    QDBusConnection::disconnectFromBus("sender");
    bus_.kill();
    bus_.waitForFinished(5000);
  }

  // Calls without blocking the main thread, which serves the call; virtual time runs while it waits.
  QDBusMessage call(const QString& method, const QList<QVariant>& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(KXSenderDBusActions::kServiceName,
                                                          KXSenderDBusActions::kObjectPath, "com.quorvastine.Sender", method);
    message.setArguments(arguments);
    QDBusPendingCall pending = caller_->asyncCall(message);
    EXPECT_TRUE(session_test::waitUntil([&] {
      scheduler_.advance(250ms);
      return pending.isFinished();
    }, 20000ms)) << method.toStdString();
    return pending.reply();
  }

  static std::string errorOf(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage ? (reply.errorName() + ": " + reply.errorMessage()).toStdString()
                                                      : std::string();
  }

  QString id(std::size_t index) const {
    return QString::fromStdString(KZShortcutTargets::entityID(*service_->sessions()[index]));
  }

  QTemporaryDir folder_;
  QProcess bus_;
  QString address_;
  std::unique_ptr<QDBusConnection> caller_;
};

TEST_F(DBusActionsTest, FailuresAnswerWithTheirErrors) {
  const std::string unknown = "com.quorvastine.Sender.Error.UnknownIMac: That iMac is no longer set up in Quorvastine.";
  const QString lowerID = id(0).toLower();
  struct Case {
    QString method;
    QList<QVariant> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"GetIMacStatus", {lowerID}, unknown},
      {"DisconnectIMac", {"nobody"}, unknown},
      {"SetIMacBrightness", {50.0, "nobody"}, unknown},
      {"SwitchIMacScreen", {"", ""}, "com.quorvastine.Sender.Error.NotConnected: The iMac is not connected. Connect it first."},
      {"SwitchIMacScreen", {"ownDesktop", id(0)}, "com.quorvastine.Sender.Error.NotConnected: The iMac is not connected. Connect it first."},
      {"ConnectIMac", {""}, "com.quorvastine.Sender.Error.CouldNotConnect: Quorvastine could not connect to the iMac. Check that Quorvastine Receiver is open on it."},
      {"SetIMacPicture", {"8k", ""}, "org.freedesktop.DBus.Error.InvalidArgs: picture '8k' is not one of: retina4k, retina4_5k, native5k, native5k60, uhd4k, smooth1440"},
      {"SetIMacDisplayMode", {"Extended", ""}, "org.freedesktop.DBus.Error.InvalidArgs: mode 'Extended' is not one of: extended, mirrored"},
      {"SwitchIMacScreen", {"mine", ""}, "org.freedesktop.DBus.Error.InvalidArgs: view 'mine' is not one of: toggle, ownDesktop, thisMac"},
      {"SetIMacBrightness", {std::nan(""), ""}, "org.freedesktop.DBus.Error.InvalidArgs: percent must be a number from 0 to 100"},
  };
  for (const Case& item : cases)
    EXPECT_EQ(errorOf(call(item.method, item.arguments)), item.error) << item.method.toStdString();

  // Without an iMac a disconnect stops every session and raises nothing.
  EXPECT_EQ(errorOf(call("DisconnectIMac", {""})), "");
}

TEST_F(DBusActionsTest, SettingsReachTheSession) {
  KXDisplaySenderSession& session = *service_->sessions()[0];
  for (const auto& [percent, level] : std::vector<std::pair<double, double>>{{-5, 0}, {70, 0.7}, {100, 1}, {250, 1}}) {
    EXPECT_EQ(errorOf(call("SetIMacBrightness", {percent, id(0)})), "");
    EXPECT_DOUBLE_EQ(session.brightness(), level) << percent;
  }
  EXPECT_EQ(errorOf(call("SetIMacPicture", {"uhd4k", ""})), "");
  EXPECT_EQ(session.capturePreset(), KXDisplayCapturePreset::crisp2160p60);
  EXPECT_EQ(errorOf(call("SetIMacDisplayMode", {"mirrored", ""})), "");
  EXPECT_EQ(session.captureSource(), KXDisplayCaptureSource::desktopMirror);
}

TEST_F(DBusActionsTest, EntitiesAndStatusLines) {
  KXDisplaySenderSession& second = service_->addSession();
  second.setReceiverIP("  ");
  qDBusRegisterMetaType<KZIMacEntry>();
  qDBusRegisterMetaType<QList<KZIMacEntry>>();
  const QDBusReply<QList<KZIMacEntry>> listed = call("ListIMacs");
  ASSERT_TRUE(listed.isValid());
  ASSERT_EQ(listed.value().size(), 2);
  EXPECT_EQ(listed.value()[1].id, id(1));
  EXPECT_EQ(listed.value()[1].name.toStdString(), service_->sessionTitle(second)) << "a blank address: the title";

  const QDBusReply<QList<KZIMacEntry>> found = call("FindIMacs", {QStringList{id(1), "x", id(0), id(1)}});
  ASSERT_TRUE(found.isValid());
  ASSERT_EQ(found.value().size(), 2);
  EXPECT_EQ(found.value()[0].id, id(0)) << "session order";

  const QString name = listed.value()[1].name;
  QDBusMessage status = call("GetIMacStatus", {id(1)});
  ASSERT_EQ(status.arguments().size(), 2);
  EXPECT_EQ(status.arguments()[0].toBool(), false);
  EXPECT_EQ(status.arguments()[1].toString(), name + " is not connected");
  service_->setLanguage(KXDisplaySenderLanguage::chinese);
  status = call("GetIMacStatus", {id(1)});
  EXPECT_EQ(status.arguments()[1].toString().toStdString(),
            service_->sessionTitle(second) + " 没有连接");
}

TEST_F(DBusActionsTest, ASecondOwnerIsRefusedTheName) {
  QDBusConnection other = QDBusConnection::connectToBus(address_, "second-sender");
  QObject parent;
  EXPECT_FALSE(KXSenderDBusActions::publish(*service_, other, &parent));
  QDBusConnection::disconnectFromBus("second-sender");
  EXPECT_EQ(errorOf(call("SetIMacBrightness", {40.0, ""})), "") << "the first keeps serving";
}

}  // namespace
