#include "driver_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <utility>

#include "tests/support/peer_wait.h"

extern char** environ;

namespace interop {

namespace {

std::vector<std::string> driverEnvironment(const std::filesystem::path& dataHome) {
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"XDG_DATA_HOME", dataHome.string()},
      {"XDG_CONFIG_HOME", (dataHome / "config").string()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"QV_LOG_SYSLOG", "0"},
  };
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = name == "QV_PAIRING_PIN";
    for (const auto& o : overrides) dropped |= o.first == name;
    if (!dropped) entries.push_back(entry);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

DriverProcess::DriverProcess(const std::filesystem::path& dataHome, const std::vector<std::string>& args) {
  // Everything the child needs is prepared before fork: between fork and exec it only calls
  // async-signal-safe functions.
  std::vector<std::string> envText = driverEnvironment(dataHome);
  std::vector<std::string> argText = {QV_SESSION_DRIVER};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> envp, argv;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;

  pid_ = fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(pipeFds[1]);
  output_ = pipeFds[0];
}

DriverProcess::~DriverProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    qv::test::reapWithin(pid_);
  }
  if (output_ >= 0) ::close(output_);
}

bool DriverProcess::waitForExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  while (nextLine(line, deadline)) {
  }
  if (std::chrono::steady_clock::now() >= deadline || !qv::test::reapWithin(pid_)) return false;
  pid_ = -1;
  return true;
}

void DriverProcess::crash() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  qv::test::reapWithin(pid_);
  pid_ = -1;
}

bool DriverProcess::waitForLine(const std::function<bool(const nlohmann::json&)>& wanted, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  while (nextLine(line, deadline)) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded() && wanted(parsed)) return true;
  }
  return false;
}

bool DriverProcess::nextLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (output_ < 0 || left.count() <= 0) return false;
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace interop
