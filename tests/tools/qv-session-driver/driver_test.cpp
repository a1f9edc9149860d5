// The session driver as the interop tests run it: a child process against a receiver on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/sender/link/support/loopback_receiver.h"

namespace {

struct DriverRun {
  int exitCode = -1;
  std::vector<nlohmann::json> lines;
};

class SessionDriverTest : public ::testing::Test {
 protected:
  SessionDriverTest() {
    char pattern[] = "/tmp/qv-driver-XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  ~SessionDriverTest() override { std::filesystem::remove_all(folder_); }

  DriverRun run(const QStringList& arguments, const QString& pinVariable = {}) {
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QV_PAIRING_PIN");
    if (!pinVariable.isEmpty()) environment.insert("QV_PAIRING_PIN", pinVariable);
    environment.insert("XDG_DATA_HOME", QString::fromStdString((folder_ / "data").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder_ / "config").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QV_LOG_SYSLOG", "0");
    driver.setProcessEnvironment(environment);
    driver.start(QV_SESSION_DRIVER, arguments);
    EXPECT_TRUE(driver.waitForFinished(30000));
    DriverRun result;
    result.exitCode = driver.exitCode();
    for (const QByteArray& line : driver.readAllStandardOutput().split('\n')) {
      if (!line.isEmpty()) result.lines.push_back(nlohmann::json::parse(line.toStdString()));
    }
    return result;
  }

  std::filesystem::path folder_;
};

std::string lastStatusKey(const DriverRun& run) {
  std::string key;
  for (const auto& line : run.lines) {
    if (line["event"] == "status") key = line["key"];
  }
  return key;
}

std::vector<std::string> sentTypes(const DriverRun& run) {
  std::vector<std::string> types;
  for (const auto& line : run.lines) {
    if (line["event"] == "sent") types.push_back(line["type"]);
  }
  return types;
}

TEST_F(SessionDriverTest, PairsRunsAndStopsAsTheUserDoesWhenTheTimeIsUp) {
  session_test::LoopbackReceiver receiver;
  const DriverRun result =
      run({"--host", "127.0.0.1", "--port", QString::number(receiver.port()), "--seconds", "1"}, "123456");
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<std::string> sent = sentTypes(result);
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
            (std::vector<std::string>{"0x10", "0x34", "0x35", "0x37"}));
  EXPECT_EQ(sent.back(), "0x31");
  bool sawWaiting = false;
  for (const auto& line : result.lines) {
    ASSERT_TRUE(line["t"].is_number());
    if (line["event"] == "status" && line["key"] == "sender.status.waiting_display_profile") sawWaiting = true;
  }
  EXPECT_TRUE(sawWaiting);
  EXPECT_EQ(lastStatusKey(result), "sender.status.stopped");
  const auto received = receiver.received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().type, 0x31);
}

TEST_F(SessionDriverTest, EndsWithAnErrorWhenTheSessionEndsOnItsOwn) {
  session_test::LoopbackReceiver receiver;
  receiver.closeListener();
  const DriverRun result = run({"--host", "127.0.0.1", "--port", QString::number(receiver.port()), "--seconds", "5"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(lastStatusKey(result), "sender.status.connection_failed");
  EXPECT_TRUE(sentTypes(result).empty());  // nothing is sent before the channel exists
}

TEST_F(SessionDriverTest, PairsWithThePINFromAFile) {
  session_test::LoopbackReceiver receiver;
  const auto pinFile = folder_ / "pin";
  std::ofstream(pinFile) << "123456\n";
  const DriverRun result = run({"--host", "127.0.0.1", "--port", QString::number(receiver.port()), "--pin-file",
                                QString::fromStdString(pinFile.string()), "--seconds", "1"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(lastStatusKey(result), "sender.status.stopped");
  EXPECT_TRUE(receiver.established());
}

TEST_F(SessionDriverTest, RefusesUnknownChoicesAPINOnTheCommandLineAndAMissingPINFile) {
  for (const auto& [option, value] : {std::pair{"--preset", "huge"}, std::pair{"--source", "desktopMirror"},
                                      std::pair{"--codec", "av1"}, std::pair{"--picture", "crisp"}}) {
    EXPECT_EQ(run({"--host", "127.0.0.1", option, value}).exitCode, 2) << option << " " << value;
  }
  EXPECT_EQ(run({"--host", "127.0.0.1", "--pin", "123456"}).exitCode, 2);
  EXPECT_EQ(run({"--host", "127.0.0.1", "--pin-file", QString::fromStdString((folder_ / "none").string())}).exitCode,
            2);
}

}  // namespace
