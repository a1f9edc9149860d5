#include "sender/shell/app/remote_desktop_viewers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(RemoteDesktopViewers, OnlyAListedCommandNameOfAProcessCounts) {
  char pattern[] = "/tmp/qv-proc-XXXXXX";
  const std::filesystem::path proc = ::mkdtemp(pattern);
  const auto process = [&](const std::string& id, const std::string& comm) {
    std::filesystem::create_directories(proc / id);
    std::ofstream(proc / id / "comm") << comm << "\n";
  };
  process("12", "bash");
  process("self", "remmina");
  process("34", "vncviewer-helper");
  EXPECT_FALSE(kxRemoteDesktopViewerRunning(proc));
  process("56", "xtigervncviewer");
  EXPECT_TRUE(kxRemoteDesktopViewerRunning(proc));
  EXPECT_FALSE(kxRemoteDesktopViewerRunning(proc / "missing"));
  std::filesystem::remove_all(proc);
}

}  // namespace
