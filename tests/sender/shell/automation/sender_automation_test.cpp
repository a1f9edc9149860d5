#include "sender/shell/automation/sender_automation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log/log.h"

namespace {

namespace fs = std::filesystem;

class SenderAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("qv-automation-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    qv::log::clearRing();
  }
  void TearDown() override {
    KXSenderAutomation::setContinuousConnectTask(nullptr);
    fs::remove_all(folder_);
  }

  static std::vector<std::string> consoleLines() {
    std::vector<std::string> lines;
    for (const auto& entry : qv::log::recent({std::nullopt, std::nullopt, "console"})) lines.push_back(entry.message);
    return lines;
  }

  fs::path folder_;
};

TEST_F(SenderAutomationTest, RemovesTheMarkerAndCancelsTheContinuousConnect) {
  const fs::path marker = folder_ / "enabled";
  std::ofstream(marker) << "";
  int cancelled = 0;
  KXSenderAutomation::setContinuousConnectTask([&] { ++cancelled; });

  KXSenderAutomation::suspendAutomaticReconnect(marker, "user stopped session");

  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(KXSenderAutomation::hasContinuousConnectTask());
  EXPECT_EQ(consoleLines(),
            std::vector<std::string>{"[automation] user stopped session; automatic reconnect suspended"});
}

TEST_F(SenderAutomationTest, WithoutAMarkerOnlyTheSuspendLineIsWritten) {
  KXSenderAutomation::suspendAutomaticReconnect(folder_ / "enabled", "capture produced no frames");
  EXPECT_EQ(consoleLines(),
            std::vector<std::string>{"[automation] capture produced no frames; automatic reconnect suspended"});
}

TEST_F(SenderAutomationTest, AMarkerThatCannotBeRemovedLogsOnlyTheFailure) {
  const fs::path marker = folder_ / "enabled";
  fs::create_directories(marker / "inside");  // a non-empty folder cannot be removed as a file

  KXSenderAutomation::suspendAutomaticReconnect(marker, "user stopped session");

  const auto lines = consoleLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[automation] unable to clear automatic reconnect marker: ")) << lines[0];
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
