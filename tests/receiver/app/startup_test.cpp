// A second receiver refuses to start: on a port another listener holds, or on the data folder of a running
// receiver of the same user; a receiver that dies frees its folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/log/log.h"
#include "receiver/app/instance_lock.h"
#include "receiver/app/startup.h"
#include "receiver/context/context.h"
#include "receiver_harness.h"
#include "tests/support/temp_folder.h"

namespace {

// Starts a second receiver in this process; true when it refused with exactly one error line containing
// `line`, before any window or headless screen was opened.
::testing::AssertionResult refuses_to_start(const kx_options& options, const std::string& line) {
  qv::log::clearRing();
  auto ctx = std::make_unique<kx_receiver_context>();
  const int rc = kx_startup_open(ctx.get(), options);
  const bool screen_opened = ctx->present.window != nullptr || ctx->present.headless;
  kx_startup_close(ctx.get());
  if (rc == 0) return ::testing::AssertionFailure() << "it started";
  if (screen_opened) return ::testing::AssertionFailure() << "it opened its screen first";
  std::string errors;
  int count = 0;
  for (const auto& entry : qv::log::recent()) {
    if (entry.level != qv::log::Level::error) continue;
    ++count;
    errors += entry.message + "\n";
  }
  if (count != 1 || errors.find(line) == std::string::npos)
    return ::testing::AssertionFailure() << "error lines:\n" << errors;
  return ::testing::AssertionSuccess();
}

TEST(ReceiverStartup, SecondReceiverOnTheSamePortOrFolderRefusesToStart) {
  qvtest::ReceiverHarness first;
  const int port = first.ctx().link.port;
  ASSERT_GT(port, 0);
  const qvtest::TempFolder elsewhere;

  kx_options same_port;
  same_port.fullscreen = false;
  const std::string other_folder = (elsewhere.path() / "sec").string();
  same_port.sec_dir = other_folder.c_str();
  same_port.port = port;
  EXPECT_TRUE(refuses_to_start(same_port, "port " + std::to_string(port) + " is already in use"));

  kx_options same_folder;
  same_folder.fullscreen = false;
  const std::string first_folder = first.ctx().sec.store.folder;
  same_folder.sec_dir = first_folder.c_str();
  same_folder.port = 0;
  EXPECT_TRUE(refuses_to_start(same_folder, "another receiver is already running on the data folder " + first_folder));

  // Another spelling of the same folder is the same folder.
  const std::string spelled = first_folder + "/.";
  same_folder.sec_dir = spelled.c_str();
  EXPECT_TRUE(refuses_to_start(same_folder, "another receiver is already running"));
}

TEST(ReceiverStartup, FolderLockIsFreedWhenItsReceiverEndsOrDies) {
  const qvtest::TempFolder folder;
  const std::string data = (folder.path() / "data").string();
  const int lock = kx_instance_lock_acquire(data);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(kx_instance_lock_acquire(data), KX_INSTANCE_LOCK_HELD);
  kx_instance_lock_release(lock);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (kx_instance_lock_acquire(data) < 0) _exit(1);
    raise(SIGKILL);  // a crash: no release
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child took the lock and died holding it";
  const int again = kx_instance_lock_acquire(data);
  EXPECT_GE(again, 0);
  kx_instance_lock_release(again);
}

}  // namespace
