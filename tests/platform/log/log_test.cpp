#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv::log {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSyslogEnabled(false);
    setStderrEnabled(false);
    clearRing();
  }
  void TearDown() override { setStderrEnabled(true); }
};

TEST_F(LogTest, StderrLineCarriesSubsystemCategoryAndLevel) {
  setStderrEnabled(true);
  ::testing::internal::CaptureStderr();
  Logger("com.quorvastine.sender", "connection").error("connect: refused");
  console("Quorvastine: hello");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[com.quorvastine.sender:connection] error: connect: refused\nQuorvastine: hello\n");
}

TEST_F(LogTest, StderrFormsKeepTheRingEntryWhole) {
  struct Case {
    Form::Stderr form;
    const char* line;
  };
  const Case cases[] = {
      {Form::Stderr::full, "[com.quorvastine.receiver:net] error: bad frame\n"},
      {Form::Stderr::tagged, "[net] bad frame\n"},
      {Form::Stderr::bare, "bad frame\n"},
  };
  for (const Case& c : cases) {
    clearRing();
    setStderrEnabled(true);
    ::testing::internal::CaptureStderr();
    Logger("com.quorvastine.receiver", "net", {.stderrForm = c.form, .syslog = false}).error("bad frame");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    const auto entries = recent();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "com.quorvastine.receiver");
    EXPECT_EQ(entries[0].category, "net");
    EXPECT_EQ(entries[0].level, Level::error);
    EXPECT_EQ(entries[0].message, "bad frame");
  }
}

TEST_F(LogTest, RingFiltersBySubsystem) {
  Logger sender("com.quorvastine.sender", "connection");
  Logger receiver("com.quorvastine.receiver", "connection");
  sender.info("one");
  receiver.notice("two");
  sender.debug("three");  // debug lines always reach the ring
  console("four");

  Query query;
  query.subsystem = "com.quorvastine.sender";
  const auto entries = recent(query);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message, "one");
  EXPECT_EQ(entries[1].message, "three");
  EXPECT_EQ(entries[1].level, Level::debug);

  query.subsystem = "console";
  const auto lines = recent(query);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "four");
  EXPECT_EQ(recent().size(), 4u);
}

TEST_F(LogTest, RingFiltersByInclusiveTimeWindow) {
  Logger logger("s", "c");
  for (const char* message : {"a", "b", "c"}) {
    logger.info(message);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto all = recent();
  ASSERT_EQ(all.size(), 3u);

  Query middle;
  middle.since = all[1].time;
  middle.until = all[1].time;
  const auto onlyB = recent(middle);
  ASSERT_EQ(onlyB.size(), 1u);
  EXPECT_EQ(onlyB[0].message, "b");

  Query fromB;
  fromB.since = all[1].time;
  ASSERT_EQ(recent(fromB).size(), 2u);
  EXPECT_EQ(recent(fromB)[1].message, "c");

  Query untilB;
  untilB.until = all[1].time;
  untilB.subsystem = "other";
  EXPECT_TRUE(recent(untilB).empty());
}

TEST_F(LogTest, RingKeepsTheNewestEntriesUpToItsCapacity) {
  Logger logger("s", "c");
  const std::size_t extra = 10;
  for (std::size_t i = 0; i < ringCapacity() + extra; ++i) logger.info(std::to_string(i));
  const auto entries = recent();
  ASSERT_EQ(entries.size(), ringCapacity());
  EXPECT_EQ(ringCapacity(), 4096u);
  EXPECT_EQ(entries.front().message, std::to_string(extra));
  EXPECT_EQ(entries.back().message, std::to_string(ringCapacity() + extra - 1));
}

TEST_F(LogTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      Logger logger("thread" + std::to_string(t), "c");
      for (int i = 0; i < kLines; ++i) logger.info(std::to_string(i));
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < kThreads; ++t) {
    Query query;
    query.subsystem = "thread" + std::to_string(t);
    const auto entries = recent(query);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(entries[i].message, std::to_string(i));
  }
}

}  // namespace
}  // namespace qv::log
