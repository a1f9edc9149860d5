// Every program and driver as a user first types it: "--help" prints the usage and exits 0, an unknown
// option prints the usage and exits 2, and neither starts anything (no window, socket or file).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/peer_wait.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = qv::test::readWithin(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

// Runs `program` with a home of its own and no display; its output is small enough for the pipes.
Outcome run(const std::string& program, const std::vector<std::string>& arguments, const std::filesystem::path& home) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> text{program};
  text.insert(text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment{"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
                                       "XDG_CONFIG_HOME=" + home.string(), "XDG_DATA_HOME=" + home.string(),
                                       "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    close(out[0]);
    close(err[0]);
    return outcome;
  }
  outcome.out = readAll(out[0]);
  outcome.err = readAll(err[0]);
  if (const std::optional<int> status = qv::test::reapWithin(pid); status && WIFEXITED(*status))
    outcome.exitCode = WEXITSTATUS(*status);
  return outcome;
}

struct Program {
  const char* path;
  const char* usage;  // how its usage text begins
};

const Program kPrograms[] = {
    {QV_SENDER_BINARY, "usage: quorvastine "},
    {QV_RECEIVER_BINARY, "usage: quorvastine-receiver "},
    {QV_SESSION_DRIVER, "usage: qv-session-driver "},
    {QV_SERVICE_DRIVER, "usage: qv-service-driver "},
    {QV_SCENE, "usage: qv-scene "},
    {QV_ARRANGEMENT_CARD, "usage: qv-arrangement-card "},
};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(CommandLines, HelpPrintsTheUsageAndStartsNothing) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    qvtest::TempFolder home;
    for (const char* help : {"--help", "-h"}) {
      const Outcome outcome = run(program.path, {help}, home.path());
      EXPECT_EQ(outcome.exitCode, 0) << help << ": " << outcome.err;
      EXPECT_TRUE(startsWith(outcome.out, program.usage)) << help << ": " << outcome.out;
      EXPECT_EQ(outcome.err, "") << help;
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  }
}

TEST(CommandLines, AnUnknownOptionIsRefusedWithTheUsage) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.path);
    qvtest::TempFolder home;
    const Outcome outcome = run(program.path, {"--no-such-option"}, home.path());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find(program.usage), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  }
}

TEST(CommandLines, TheSenderTellsItsVersion) {
  qvtest::TempFolder home;
  const Outcome outcome = run(QV_SENDER_BINARY, {"--version"}, home.path());
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(startsWith(outcome.out, "quorvastine 1.")) << outcome.out;
}

}  // namespace
