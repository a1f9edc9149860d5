// The real receiver in a network namespace of its own, whose only link is a veth port "eth7": it advertises
// itself over the system's avahi-daemon with its link-local address, withdraws when the address goes and
// comes back with the new one. Needs root (namespaces) and the daemon scripts/services.sh starts.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dnssd/dnssd.h"
#include "tests/platform/dnssd/task_queue.h"
#include "tests/support/peer_wait.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace qv::dnssd;

int run(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  return std::system(command.c_str());
}

class ReceiverInNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING"))
      GTEST_SKIP() << "needs the avahi-daemon that scripts/services.sh starts (QV_SERVICES_RUNNING is unset)";
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    host_ = "qvns" + std::to_string(getpid());
    auto registry = makeAvahiRegistry(queue_.executor());
    if (const auto* error = std::get_if<Error>(&registry)) FAIL() << "avahi: " << error->message;
    registry_ = std::move(std::get<std::unique_ptr<Registry>>(registry));
    auto browse = registry_->browse("_quorvastine._tcp", {[this](const ServiceRef& s) { present_.insert(s.name); },
                                                          [this](const ServiceRef& s) { present_.erase(s.name); },
                                                          [](const Error& e) { ADD_FAILURE() << e.message; }});
    if (const auto* error = std::get_if<Error>(&browse)) FAIL() << "avahi browse: " << error->message;
    browse_ = std::move(std::get<std::unique_ptr<Operation>>(browse));
    start();
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      qv::test::reapWithin(pid_);
    }
  }

  // unshare gives the program a network, mount and host-name namespace of its own; the script sets up
  // eth7 with a link-local address and then becomes the receiver.
  void start() {
    const std::filesystem::path home = folder_.path();
    const std::string script =
        "mount -t sysfs none /sys && hostname " + host_ +
        " && ip link add eth7 type veth peer name eth8 && ip addr add 169.254.7.7/16 dev eth7"
        " && ip link set eth7 up && ip link set eth8 up && exec \"$0\" --windowed --sec-dir \"$1\"";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("QV_LOG_SYSLOG", "0", 1);
      const std::string out = (home / "receiver.log").string();
      freopen(out.c_str(), "w", stdout);
      freopen(out.c_str(), "a", stderr);
      execlp("unshare", "unshare", "-nmu", "sh", "-c", script.c_str(), QV_RECEIVER_BINARY, (home / "sec").c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
  }

  void in_namespace(const std::string& command) {
    ASSERT_EQ(run({"nsenter", "--net=/proc/" + std::to_string(pid_) + "/ns/net", "sh", "-c", command}), 0) << command;
  }

  std::string name() const { return "Quorvastine " + host_; }

  std::optional<std::map<std::string, std::string>> resolved_txt() {
    std::optional<std::map<std::string, std::string>> txt;
    bool done = false;
    auto op = std::get<std::unique_ptr<Operation>>(
        registry_->resolve({name(), "_quorvastine._tcp"}, [&](const std::variant<Resolved, Error>& r) {
          done = true;
          if (const auto* ok = std::get_if<Resolved>(&r)) txt = decodeTxt(ok->txt);
        }));
    queue_.runUntil([&] { return done; });
    return txt;
  }

  qvtest::TempFolder folder_;
  std::string host_;
  pid_t pid_ = -1;
  test::TaskQueue queue_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<Operation> browse_;
  std::set<std::string> present_;
};

TEST_F(ReceiverInNamespace, AdvertisesItsLinkLocalAddressAndFollowsIt) {
  ASSERT_TRUE(queue_.runUntil([&] { return present_.count(name()) != 0; }, std::chrono::seconds(30)));
  auto txt = resolved_txt();
  ASSERT_TRUE(txt);
  EXPECT_EQ((*txt)["ip"], "169.254.7.7");
  EXPECT_EQ((*txt)["usbIP"], "169.254.7.7");
  EXPECT_EQ((*txt)["name"], name());
  EXPECT_EQ((*txt)["version"], "1.1.5");
  // Known once its video path is open, which happens before it first advertises.
  EXPECT_EQ((*txt)["supportsRawNV12"], "1");

  in_namespace("ip addr del 169.254.7.7/16 dev eth7");
  ASSERT_TRUE(queue_.runUntil([&] { return present_.count(name()) == 0; }, std::chrono::seconds(30)));

  in_namespace("ip addr add 169.254.8.8/16 dev eth7");
  ASSERT_TRUE(queue_.runUntil([&] { return present_.count(name()) != 0; }, std::chrono::seconds(30)));
  txt = resolved_txt();
  ASSERT_TRUE(txt);
  EXPECT_EQ((*txt)["ip"], "169.254.8.8");
}

}  // namespace
