#include "receiver/log/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ReceiverLog : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::log::setSyslogEnabled(false);
    qv::log::setStderrEnabled(true);
    qv::log::clearRing();
  }
};

// Scripts and tests read the receiver's stderr by its tagged lines, so their form must not drift.
TEST_F(ReceiverLog, LinesKeepTheirTaggedFormOnStderrAndReachTheRing) {
  struct Case {
    void (*write)();
    const char* line;
    const char* category;
    qv::log::Level level;
    const char* message;
  };
  const Case cases[] = {
      {[] { kx_log_info(KX_LOG_MAIN, "%llu fps", 60ULL); }, "[main] 60 fps\n", "main", qv::log::Level::info, "60 fps"},
      {[] { kx_log_notice(KX_LOG_OWN_DESKTOP, "hot keys %s", "off"); }, "[own-desktop] hot keys off\n", "own-desktop",
       qv::log::Level::notice, "hot keys off"},
      {[] { kx_log_error(KX_LOG_NET, "bad pkt_len=%u (limit=%u)", 0u, 4096u); }, "[net] bad pkt_len=0 (limit=4096)\n",
       "net", qv::log::Level::error, "bad pkt_len=0 (limit=4096)"},
      {[] { kx_log_notice(KX_LOG_CONNECTION, "%s value=%lld", "session_closed", 0LL); },
       "[connection] session_closed value=0\n", "connection", qv::log::Level::notice, "session_closed value=0"},
      {[] { kx_log_bare(qv::log::Level::error, KX_LOG_MAIN, "kx_net_listen failed"); }, "kx_net_listen failed\n",
       "main", qv::log::Level::error, "kx_net_listen failed"},
      {[] { kx_log_bare(qv::log::Level::info, KX_LOG_INPUT, "[input][sender->receiver] received"); },
       "[input][sender->receiver] received\n", "input", qv::log::Level::info, "[input][sender->receiver] received"},
  };
  for (const Case& c : cases) {
    qv::log::clearRing();
    ::testing::internal::CaptureStderr();
    c.write();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    const auto entries = qv::log::recent();
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].subsystem, KX_LOG_SUBSYSTEM);
    EXPECT_EQ(entries[0].category, c.category);
    EXPECT_EQ(entries[0].level, c.level);
    EXPECT_EQ(entries[0].message, c.message);
  }
}

TEST_F(ReceiverLog, LongLinesAreNotCut) {
  const std::string text(5000, 'x');
  ::testing::internal::CaptureStderr();
  kx_log_notice(KX_LOG_DEC, "%s", text.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dec] " + text + "\n");
}

}  // namespace
