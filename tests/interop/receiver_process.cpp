#include "receiver_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/support/peer_wait.h"
#include "tests/support/text_file.h"

namespace interop {

ReceiverProcess::ReceiverProcess(const std::filesystem::path& home, const std::vector<std::string>& args,
                                 const Environment& environment)
    : home_(home) {
  std::filesystem::create_directories(home);
  // Everything the child needs is prepared before fork: between fork and exec it only calls
  // async-signal-safe functions.
  Environment overrides = {
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"QV_LOG_SYSLOG", "0"},
  };
  for (const auto& [name, value] : environment) {
    bool replaced = false;
    for (auto& o : overrides) {
      if (o.first == name) {
        o.second = value;
        replaced = true;
      }
    }
    if (!replaced) overrides.emplace_back(name, value);
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& o : overrides) overridden |= o.first == name;
    if (!overridden) env_text.push_back(entry);
  }
  for (const auto& [name, value] : overrides) env_text.push_back(name + "=" + value);
  std::vector<std::string> arg_text = {QV_RECEIVER_BINARY};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> envp, argv;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out_path = (home / "stdout.txt").string();
  const std::string err_path = (home / "stderr.txt").string();

  pid_ = fork();
  if (pid_ != 0) return;
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

ReceiverProcess::~ReceiverProcess() {
  if (pid_ > 0) stop();
}

int ReceiverProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  return wait();
}

void ReceiverProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait();
}

int ReceiverProcess::wait() {
  if (pid_ <= 0) return -1;
  const auto status = qv::test::reapWithin(pid_);
  pid_ = -1;
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string ReceiverProcess::stdout_text() const { return qvtest::read_file(home_ / "stdout.txt"); }
std::string ReceiverProcess::stderr_text() const { return qvtest::read_file(home_ / "stderr.txt"); }

int connect_with_retry(int port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

int ReceiverProcess::listening_port() const {
  const std::regex listening(R"(listening on TCP port ([1-9][0-9]*))");
  int port = 0;
  wait_for([&] {
    std::smatch m;
    const std::string out = stdout_text();
    if (!std::regex_search(out, m, listening)) return false;
    port = std::stoi(m[1]);
    return true;
  });
  return port;
}

}  // namespace interop
