// End to end on one machine: the real receiver windowed on one Xvfb, a real sender session
// (qv-session-driver) capturing another, paired by the PIN the receiver's window shows. The receiver's
// window shows the sender's screen at 1:1 on every path; a trusted sender comes back without a PIN; a
// receiver killed mid-stream and started again gets the picture back from the sender's own reconnect.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "driver_process.h"
#include "receiver_process.h"
#include "tests/platform/capture/x_drawing_client.h"
#include "tests/support/receiver_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using interop::wait_for;
using qv::test::Rgb;
using qv::test::WindowPicture;

constexpr auto kPatience = std::chrono::seconds(30);
constexpr int kWidth = 1920;  // the sender's screen, and the stream of the preset used
constexpr int kHeight = 1080;
constexpr int kCursorBox = 64;  // the receiver draws the pointer here, at the bottom-right corner


// The sender's screen: flat areas in grey and in colour, and a band of thin stripes.
struct Pattern {
  struct Area {
    int x, y, w, h;
    std::uint32_t rgb;
  };
  static std::vector<Area> areas() {
    return {{0, 0, kWidth, kHeight, 0x404040},          {0, 0, kWidth / 2, kHeight / 2, 0xC0C0C0},
            {kWidth / 2, 0, kWidth / 2, kHeight / 2, 0x2060C0}, {0, kHeight / 2, kWidth / 2, kHeight / 2, 0xC06020},
            {200, 200, 300, 200, 0xFFFFFF},             {1200, 700, 300, 200, 0x000000}};
  }
  static Rgb at(int x, int y) {
    std::uint32_t rgb = 0;
    for (const Area& a : areas()) {
      if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) rgb = a.rgb;
    }
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff)};
  }
  static void draw(qv::test::XDrawingClient& client) {
    for (const Area& a : areas()) client.fill(a.x, a.y, a.w, a.h, a.rgb);
  }
};

bool inCursorBox(int x, int y) { return x >= kWidth - kCursorBox && y >= kHeight - kCursorBox; }

// PSNR of the shot against the pattern over all three channels, the pointer's corner left out.
double psnr(const WindowPicture& shot) {
  double squared = 0;
  std::size_t samples = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (inCursorBox(x, y)) continue;
      const Rgb got = shot.at(x, y);
      const Rgb want = Pattern::at(x, y);
      for (const int d : {got.r - want.r, got.g - want.g, got.b - want.b}) squared += double(d) * d;
      samples += 3;
    }
  }
  const double mse = squared / double(samples);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct Path {
  const char* name;
  const char* picture;
  const char* codec;
  const char* videoType;  // the packet that carries the picture
  double minimumPSNR;     // 99: exact; raw NV12 within the rounding of the two colour conversions
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    receiverScreen_ = qv::test::XvfbServer::start({2048, 1280, 24, {}}, &error);
    ASSERT_TRUE(receiverScreen_) << error;
    senderScreen_ = qv::test::XvfbServer::start({kWidth, kHeight, 24, {}}, &error);
    ASSERT_TRUE(senderScreen_) << error;
    qv::test::XDrawingClient client(senderScreen_->display());
    ASSERT_TRUE(client.ok());
    Pattern::draw(client);
    client.warp(kWidth - 1, kHeight - 1);
    window_.emplace(receiverScreen_->display());
    ASSERT_TRUE(window_->ok());
    fs::create_directories(secDir());
  }

  fs::path secDir() const { return folder_.path() / "sec"; }

  // Starts the receiver on its screen, on `port` (0: any free one) and keeps the port it listens on.
  void startReceiver(int port) {
    receiver_.emplace(folder_.path() / "receiver",
                      std::vector<std::string>{"--windowed", "--sec-dir", secDir().string(), "--port",
                                               std::to_string(port)},
                      interop::ReceiverProcess::Environment{{"DISPLAY", receiverScreen_->display()},
                                                            {"SDL_VIDEODRIVER", "x11"},
                                                            {"KX_LANG", "en"},
                                                            {"LANG", "C.UTF-8"}});
    port_ = receiver_->listening_port();
    ASSERT_NE(port_, 0) << receiver_->stderr_text();
  }

  // The PIN as the window's status line shows it ("PIN 123 456"), typed into the sender's PIN file.
  void typePIN() {
    const std::regex shown(R"(PIN ([0-9]{3}) ([0-9]{3}))");
    std::smatch m;
    std::string title;
    ASSERT_TRUE(wait_for([&] {
      title = window_->title();
      return std::regex_search(title, m, shown);
    })) << title;
    std::ofstream(folder_.path() / "pin") << m[1].str() << m[2].str() << "\n";
  }

  // A sender that pairs by the typed PIN, or (`withPIN` false) one that has none to give.
  void startSender(const Path& path, bool withPIN = true) {
    const qv::test::ScopedDisplayVariable display(senderScreen_->display());
    std::vector<std::string> args{"--host",   "127.0.0.1", "--port",   std::to_string(port_), "--local-ip",
                                  "127.0.0.1", "--source", "mirror",   "--preset",            "standard1080p",
                                  "--picture", path.picture, "--codec", path.codec,           "--auto-reconnect"};
    if (withPIN) {
      args.push_back("--pin-file");
      args.push_back((folder_.path() / "pin").string());
    }
    driver_.emplace(folder_.path() / "sender", args);
  }

  bool sent(const char* type) {
    return driver_->waitForLine(
        [type](const nlohmann::json& line) { return line["event"] == "sent" && line["type"] == type; }, kPatience);
  }

  // Waits until the window shows the sender's screen at 1:1 as well as the path allows.
  void expectPicture(const Path& path) {
    WindowPicture shot;
    double quality = 0;
    const bool shown = wait_for([&] {
      shot = window_->grab();
      if (shot.width != kWidth || shot.height != kHeight) return false;
      quality = psnr(shot);
      return quality >= path.minimumPSNR;
    });
    EXPECT_TRUE(shown) << path.name << ": window " << shot.width << "x" << shot.height << ", PSNR " << quality
                       << "\n" << receiver_->stderr_text();
  }

  qvtest::TempFolder folder_;
  std::unique_ptr<qv::test::XvfbServer> receiverScreen_;
  std::unique_ptr<qv::test::XvfbServer> senderScreen_;
  std::optional<qv::test::ReceiverWindow> window_;
  std::optional<interop::ReceiverProcess> receiver_;
  std::optional<interop::DriverProcess> driver_;
  int port_ = 0;
};

class EveryPath : public EndToEnd, public ::testing::WithParamInterface<Path> {};

TEST_P(EveryPath, PairsByPINAndShowsTheSendersScreen) {
  startReceiver(0);
  typePIN();
  startSender(GetParam());
  ASSERT_TRUE(sent(GetParam().videoType)) << receiver_->stderr_text();
  expectPicture(GetParam());
  EXPECT_NE(receiver_->stderr_text().find("[sec] PIN pairing succeeded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath,
                         ::testing::Values(Path{"TileDelta", "crispText444", "automatic", "0x24", 99.0},
                                           Path{"RawNV12", "rawNV12Direct", "automatic", "0x22", 45.0},
                                           Path{"H264", "standard", "h264", "0x21", 30.0},
                                           Path{"HEVC", "standard", "hevc", "0x21", 30.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, ATrustedSenderComesBackWithoutPINAndAfterTheReceiverIsRestarted) {
  const Path tiles{"TileDelta", "crispText444", "automatic", "0x24", 99.0};
  startReceiver(0);
  typePIN();
  startSender(tiles);
  ASSERT_TRUE(sent("0x24")) << receiver_->stderr_text();
  expectPicture(tiles);
  driver_.reset();  // the sender goes away

  // Trusted now: no PIN is needed.
  startSender(tiles, false);
  ASSERT_TRUE(sent("0x24")) << receiver_->stderr_text();
  expectPicture(tiles);

  // Killed mid-stream and started again on the same port: the sender dials again by itself.
  const int port = port_;
  receiver_->kill();
  startReceiver(port);
  ASSERT_TRUE(driver_->waitForLine(
      [](const nlohmann::json& line) { return line["event"] == "received" && line["type"] == "0x11"; },
      std::chrono::seconds(45)))
      << receiver_->stderr_text();
  expectPicture(tiles);
}

}  // namespace
