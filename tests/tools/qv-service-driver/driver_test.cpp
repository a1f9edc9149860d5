// The service driver as a child process against a receiver on loopback: the permissions line, an add-on
// and an input role from the options, and the relaunch.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/sender/link/support/loopback_receiver.h"

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

bool hasTeardown(const std::vector<session_test::Frame>& frames) {
  for (const auto& frame : frames)
    if (frame.type == 0x31) return true;
  return false;
}

class ServiceDriverTest : public ::testing::Test {
 protected:
  ServiceDriverTest() {
    char pattern[] = "/tmp/qv-service-driver-XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  ~ServiceDriverTest() override { std::filesystem::remove_all(folder_); }

  // Starts the driver with its output going to a file (a relaunched instance writes there too).
  void start(QProcess& driver, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString((folder_ / "data").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder_ / "config").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QV_LOG_SYSLOG", "0");
    driver.setProcessEnvironment(environment);
    driver.setStandardOutputFile(QString::fromStdString(output().string()));
    // A pipe nobody reads would fill up and stop the relaunched instance, which shares it.
    driver.setStandardErrorFile(QString::fromStdString((folder_ / "err.txt").string()));
    driver.start(QV_SERVICE_DRIVER, arguments);
  }

  std::filesystem::path output() const { return folder_ / "out.jsonl"; }

  std::vector<nlohmann::json> lines(const std::string& event) const {
    std::vector<nlohmann::json> out;
    std::ifstream file(output());
    for (std::string line; std::getline(file, line);) {
      const auto json = nlohmann::json::parse(line, nullptr, false);
      if (json.is_object() && json.value("event", "") == event) out.push_back(json);
    }
    return out;
  }

  QStringList connectTo(const session_test::LoopbackReceiver& receiver) const {
    return {"--connect", "127.0.0.1", "--port", QString::number(receiver.port()), "--pin", "123456"};
  }

  std::filesystem::path folder_;
};

TEST_F(ServiceDriverTest, EnablesTheAddonAndGivesTheRoleBeforeConnecting) {
  session_test::LoopbackReceiver receiver;
  QProcess driver;
  start(driver, connectTo(receiver) + QStringList{"--enable", "input-dockstation", "--role", "senderMaster",
                                                  "--seconds", "1"});
  ASSERT_TRUE(driver.waitForFinished(30000));
  EXPECT_EQ(driver.exitCode(), 0);
  const auto permissions = lines("permissions");
  ASSERT_EQ(permissions.size(), 1u);
  for (const char* key : {"screenCapture", "accessibility", "inputMonitoring"})
    EXPECT_TRUE(permissions[0][key].is_boolean()) << key;
  std::vector<std::string> modes;
  for (const auto& frame : receiver.received())
    if (frame.type == 0x34) modes.emplace_back(frame.payload.begin(), frame.payload.end());
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.front(), R"({"mode":"senderMaster"})");

  QProcess refused;
  start(refused, {"--enable", "no-such-capability"});
  ASSERT_TRUE(refused.waitForFinished(30000));
  EXPECT_EQ(refused.exitCode(), 2);
}

TEST_F(ServiceDriverTest, ARelaunchTellsTheReceiverLeavesANewInstanceAndExitsZero) {
  session_test::LoopbackReceiver receiver;
  QProcess driver;
  start(driver, connectTo(receiver) + QStringList{"--seconds", "4", "--relaunch"});
  ASSERT_TRUE(driver.waitForFinished(30000));
  EXPECT_EQ(driver.exitCode(), 0);
  // The teardown of the first connection: still the current one, or the one before the new instance's.
  EXPECT_TRUE(waitFor([&] { return hasTeardown(receiver.received()) || hasTeardown(receiver.receivedBefore()); }));

  ASSERT_TRUE(waitFor([&] { return lines("permissions").size() == 2; }));
  const auto permissions = lines("permissions");
  const pid_t first = permissions[0]["pid"].get<int>();
  const pid_t second = permissions[1]["pid"].get<int>();
  EXPECT_NE(first, second);
  EXPECT_TRUE(waitFor([&] { return receiver.acceptedConnections() == 2 && receiver.established(); }));
  // The new instance quits on its own after its --seconds; it is ended by its id if it does not.
  const bool ended = waitFor([&] { return ::kill(second, 0) != 0 && errno == ESRCH; });
  if (!ended) ::kill(second, SIGTERM);
  EXPECT_TRUE(ended);
  EXPECT_EQ(lines("permissions").size(), 2u);
}

}  // namespace
