// The extended display of a real sender session (qv-session-driver) on an X screen of its own, streaming to
// the real receiver: its RandR monitor stands flush right of the screen for the whole session and goes at
// its end; one left by a sender that crashed is removed by the next; and an X server that is killed and
// started again gets it back.

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver_process.h"
#include "receiver_harness.h"
#include "receiver_process.h"
#include "sender/link/secure/secure_identity_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

// Bounds a session that hangs; a session starts streaming within a few seconds.
constexpr auto kPatience = std::chrono::seconds(20);

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  std::string out(2 * n + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

struct Monitor {
  std::string name;
  std::string geometry;  // "W/mmxH/mm+X+Y"
};

class ExtendedDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    std::string error;
    receiverScreen_ = qv::test::XvfbServer::start({1920, 1080, 24, {}}, &error);
    ASSERT_TRUE(receiverScreen_) << error;
    // The sender's screen is 1920x1080 in a root that may grow to 8192x4096.
    senderScreen_ = qv::test::XvfbServer::start({8192, 4096, 24, {}}, &error);
    ASSERT_TRUE(senderScreen_) << error;
    prepareSenderScreen();
    trustEachOther();
  }

  void prepareSenderScreen() {
    for (const char* step : {"--newmode 1920x1080 0 1920 1920 1920 1920 1080 1080 1080 1080",
                             "--addmode screen 1920x1080", "--output screen --mode 1920x1080 --fb 1920x1080"}) {
      ASSERT_TRUE(xrandr(step)) << step;
    }
  }

  // Both sides' identities and trust lists, as a PIN pairing would leave them.
  void trustEachOther() {
    std::uint8_t receiverPrivate[32], receiverPublic[32];
    randombytes_buf(receiverPrivate, sizeof receiverPrivate);
    crypto_scalarmult_base(receiverPublic, receiverPrivate);
    fs::create_directories(secDir());
    std::ofstream(secDir() / "receiver_identity.key") << hex(receiverPrivate, 32) << "\n";
    fs::permissions(secDir() / "receiver_identity.key", fs::perms(0600));
    KZSecureIdentityStore sender(senderHome() / "Quorvastine");
    const auto& senderPublic = sender.staticPrivateKey().publicKey();
    std::ofstream(secDir() / "trusted_peers.txt") << hex(senderPublic.data(), 32) << "\n";
    sender.trust(std::span(receiverPublic, 32));
  }

  fs::path secDir() const { return folder_.path() / "sec"; }
  fs::path senderHome() const { return folder_.path() / "sender-data"; }

  bool xrandr(const std::string& arguments) {
    return std::system(("DISPLAY=" + senderScreen_->display() + " timeout 10 xrandr " + arguments + " >/dev/null 2>&1")
                           .c_str()) == 0;
  }

  // The sender screen's monitors of ours, as xrandr lists them.
  std::vector<Monitor> ourMonitors() {
    const std::string listing = run("DISPLAY=" + senderScreen_->display() + " timeout 10 xrandr --listmonitors");
    static const std::regex line(R"(^ *\d+: [+*]*(QV-\S+) (\S+))");
    std::vector<Monitor> found;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      if (std::regex_search(text, m, line)) found.push_back({m[1].str(), m[2].str()});
    }
    return found;
  }

  void startReceiver() {
    receiver_.emplace(folder_.path() / "receiver",
                      std::vector<std::string>{"--windowed", "--sec-dir", secDir().string(), "--port", "0"},
                      interop::ReceiverProcess::Environment{{"DISPLAY", receiverScreen_->display()},
                                                            {"SDL_VIDEODRIVER", "x11"},
                                                            {"KX_LANG", "en"},
                                                            {"LANG", "C.UTF-8"}});
    port_ = receiver_->listening_port();
    ASSERT_NE(port_, 0) << receiver_->stderr_text();
  }

  // An extended session whose picture has started to flow; with `seconds`, one that stops by itself then.
  std::unique_ptr<interop::DriverProcess> startSender(std::optional<int> seconds = std::nullopt) {
    const qv::test::ScopedDisplayVariable display(senderScreen_->display());
    std::vector<std::string> args{"--host",   "127.0.0.1", "--port",        std::to_string(port_),
                                  "--local-ip", "127.0.0.1", "--source",    "extended",
                                  "--preset", "standard1080p", "--picture", "crispText444"};
    if (seconds) {
      args.push_back("--seconds");
      args.push_back(std::to_string(*seconds));
    }
    auto driver = std::make_unique<interop::DriverProcess>(senderHome(), args);
    const bool streaming = driver->waitForLine(
        [](const nlohmann::json& line) { return line["event"] == "sent" && line["type"] == "0x24"; }, kPatience);
    EXPECT_TRUE(streaming) << receiver_->stderr_text();
    return streaming ? std::move(driver) : nullptr;
  }

  qvtest::TempFolder folder_;
  std::unique_ptr<qv::test::XvfbServer> receiverScreen_;
  std::unique_ptr<qv::test::XvfbServer> senderScreen_;
  std::optional<interop::ReceiverProcess> receiver_;
  int port_ = 0;
};

const std::regex kFlushRight(R"(1920/\d+x1080/\d+\+1920\+0)");

TEST_F(ExtendedDisplay, StaysFlushRightOfTheScreenForTheWholeSessionAndGoesAtItsEnd) {
  startReceiver();
  // Long enough that the samples below end well before the session does, even on a slow start.
  auto sender = startSender(30);
  ASSERT_TRUE(sender);
  // A display taken for the main one would be "recovered" within a second and placed again further right.
  for (int sample = 0; sample < 8; ++sample) {
    const auto monitors = ourMonitors();
    ASSERT_EQ(monitors.size(), 1u) << "sample " << sample;
    EXPECT_TRUE(std::regex_match(monitors[0].geometry, kFlushRight)) << monitors[0].geometry << " sample " << sample;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(sender->waitForExit(std::chrono::seconds(30) + kPatience));
  EXPECT_TRUE(ourMonitors().empty());
}

TEST_F(ExtendedDisplay, TheNextSenderRemovesTheMonitorOfOneThatCrashed) {
  startReceiver();
  auto crashed = startSender();
  ASSERT_TRUE(crashed);
  const std::string crashedPrefix = "QV-" + std::to_string(crashed->pid()) + "-";
  crashed->crash();
  auto left = ourMonitors();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left[0].name.rfind(crashedPrefix, 0), 0u) << left[0].name;

  auto next = startSender();
  ASSERT_TRUE(next);
  const auto monitors = ourMonitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].name.rfind("QV-" + std::to_string(next->pid()) + "-", 0), 0u) << monitors[0].name;
  EXPECT_TRUE(std::regex_match(monitors[0].geometry, kFlushRight)) << monitors[0].geometry;
}

TEST_F(ExtendedDisplay, ComesBackOnAnXServerThatWasKilledAndStartedAgain) {
  startReceiver();
  auto sender = startSender();
  ASSERT_TRUE(sender);
  std::string error;
  ASSERT_TRUE(senderScreen_->restart(&error)) << error;
  prepareSenderScreen();
  // The session's recovery finds the new server and places its display there again.
  bool back = false;
  std::vector<Monitor> monitors;
  for (auto deadline = std::chrono::steady_clock::now() + kPatience; !back && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    monitors = ourMonitors();
    back = monitors.size() == 1 && std::regex_match(monitors[0].geometry, kFlushRight);
  }
  EXPECT_TRUE(back) << (monitors.empty() ? "no monitor of ours" : monitors[0].geometry);
}

}  // namespace
