// Two machines as a user has them, played by two network namespaces joined by a veth pair: the real
// receiver in one, windowed on an X screen; a real sender session in the other, capturing its own screen,
// given the receiver's address and the PIN its window shows. They pair and the picture flows. Needs root;
// skipped where network namespaces cannot be made (some containers).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/interop/driver_process.h"
#include "tests/interop/receiver_process.h"
#include "tests/support/receiver_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Children started while it lives are in the named namespace; the test itself goes back to its own.
class InNamespace {
 public:
  explicit InNamespace(const std::string& name)
      : own_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
  }
  ~InNamespace() {
    if (entered_) setns(own_, CLONE_NEWNET);
    close(own_);
  }
  bool entered() const { return entered_; }

 private:
  int own_;
  bool entered_ = false;
};

class TwoMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    const std::string id = std::to_string(getpid());
    receiverNs_ = "qvrx" + id;
    senderNs_ = "qvtx" + id;
    if (!run("ip netns add " + receiverNs_)) GTEST_SKIP() << "network namespaces cannot be made here";
    made_ = true;
    ASSERT_TRUE(run("ip netns add " + senderNs_));
    ASSERT_TRUE(run("ip link add qvr" + id + " netns " + receiverNs_ + " type veth peer name qvt" + id + " netns " +
                    senderNs_));
    for (const auto& [ns, port, address] : {std::tuple{receiverNs_, "qvr" + id, kReceiverIP + std::string("/24")},
                                            std::tuple{senderNs_, "qvt" + id, kSenderIP + std::string("/24")}}) {
      ASSERT_TRUE(run("ip -n " + ns + " addr add " + address + " dev " + port));
      ASSERT_TRUE(run("ip -n " + ns + " link set " + port + " up"));
      ASSERT_TRUE(run("ip -n " + ns + " link set lo up"));
    }
  }
  void TearDown() override {
    if (!made_) return;
    run("ip netns del " + receiverNs_);
    run("ip netns del " + senderNs_);
  }

  static constexpr const char* kReceiverIP = "10.77.0.1";
  static constexpr const char* kSenderIP = "10.77.0.2";
  std::string receiverNs_, senderNs_;
  bool made_ = false;
};

TEST_F(TwoMachines, TheSenderPairsByTheReceiversPINAndStreams) {
  qvtest::TempFolder folder;
  std::string error;
  auto receiverScreen = qv::test::XvfbServer::start({1280, 800, 24, {}}, &error);
  ASSERT_NE(receiverScreen, nullptr) << error;
  auto senderScreen = qv::test::XvfbServer::start({1024, 768, 24, {}}, &error);
  ASSERT_NE(senderScreen, nullptr) << error;

  std::optional<interop::ReceiverProcess> receiver;
  {
    InNamespace machine(receiverNs_);
    ASSERT_TRUE(machine.entered());
    receiver.emplace(folder.path() / "receiver",
                     std::vector<std::string>{"--windowed", "--sec-dir", (folder.path() / "sec").string()},
                     interop::ReceiverProcess::Environment{{"DISPLAY", receiverScreen->display()},
                                                           {"SDL_VIDEODRIVER", "x11"},
                                                           {"KX_LANG", "en"}});
  }
  ASSERT_EQ(receiver->listening_port(), 54321) << receiver->stderr_text();

  // The user reads the PIN off the receiver's window and gives it to the sender.
  qv::test::ReceiverWindow window(receiverScreen->display());
  const std::regex shown(R"(PIN ([0-9]{3}) ([0-9]{3}))");
  std::smatch pin;
  std::string title;
  ASSERT_TRUE(interop::wait_for([&] {
    title = window.title();
    return std::regex_search(title, pin, shown);
  })) << title;
  std::ofstream(folder.path() / "pin") << pin[1].str() << pin[2].str() << "\n";

  std::optional<interop::DriverProcess> sender;
  {
    InNamespace machine(senderNs_);
    ASSERT_TRUE(machine.entered());
    const qv::test::ScopedDisplayVariable display(senderScreen->display());
    sender.emplace(folder.path() / "sender",
                   std::vector<std::string>{"--host", kReceiverIP, "--pin-file", (folder.path() / "pin").string(),
                                            "--source", "mirror", "--preset", "standard1080p"});
  }
  EXPECT_TRUE(sender->waitForLine(
      [](const nlohmann::json& line) { return line["event"] == "sent" && line["type"] == "0x21"; }, 60s))
      << receiver->stderr_text();
  EXPECT_NE(receiver->stderr_text().find("[sec] PIN pairing succeeded"), std::string::npos) << receiver->stderr_text();
}

}  // namespace
