// End to end on one machine: the real receiver windowed on one Xvfb, a real sender session
// (qv-session-driver) capturing another, paired by the PIN the receiver's window shows. The receiver's
// window shows the sender's screen (a scene with text) at 1:1 on every path; a trusted sender comes back without a PIN; a
// receiver killed mid-stream and started again gets the picture back from the sender's own reconnect.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "driver_process.h"
#include "platform/capture/synthetic_scene.h"
#include "platform/codec/nv12_conversion.h"
#include "receiver_process.h"
#include "tests/platform/capture/x_drawing_client.h"
#include "tests/support/receiver_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using interop::wait_for;
using qv::test::Rgb;
using qv::pixel::PixelBuffer;
using qv::pixel::PixelFormat;
using qv::test::WindowPicture;

constexpr auto kPatience = std::chrono::seconds(30);
constexpr int kWidth = 1920;  // the sender's screen, and the stream of the preset used
constexpr int kHeight = 1080;
constexpr int kCursorBox = 64;  // the receiver draws the pointer here, at the bottom-right corner


// The sender's screen: a frame of the synthetic scene, whose window of text gives the codecs edges to keep.
constexpr std::int64_t kSceneFrame = 40;

const PixelBuffer& scene() {
  static const PixelBuffer* picture = [] {
    auto* p = new PixelBuffer(PixelFormat::BGRA, kWidth, kHeight);
    qv::capture::renderSyntheticScene(*p, kSceneFrame);
    return p;
  }();
  return *picture;
}

Rgb sceneAt(int x, int y) {
  const std::uint8_t* p = scene().plane(0).data + scene().plane(0).stride * y + 4 * x;
  return {p[2], p[1], p[0]};
}

// What a BT.709 video-range conversion in doubles makes of the NV12 the sender sends for the scene, each
// chroma sample standing for its 2 x 2 block.
class ReferenceFromNV12 {
 public:
  ReferenceFromNV12() : nv12_(PixelFormat::NV12, kWidth, kHeight) {
    EXPECT_TRUE(qv::codec::convertBGRAToNV12(scene(), nv12_, qv::codec::ConversionThreading::singleThread));
  }
  Rgb at(int x, int y) const {
    const auto& luma = nv12_.plane(0);
    const auto& chroma = nv12_.plane(1);
    const double yy = (luma.data[luma.stride * y + x] - 16) / 219.0;
    const std::uint8_t* c = chroma.data + chroma.stride * (y / 2) + 2 * (x / 2);
    const double pb = (c[0] - 128) / 224.0, pr = (c[1] - 128) / 224.0;
    const double r = yy + 1.5748 * pr, b = yy + 1.8556 * pb;
    const double g = (yy - 0.2126 * r - 0.0722 * b) / 0.7152;
    const auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {level(r), level(g), level(b)};
  }

 private:
  PixelBuffer nv12_;
};

bool inCursorBox(int x, int y) { return x >= kWidth - kCursorBox && y >= kHeight - kCursorBox; }

struct Difference {
  double psnr = 0;  // over all three channels
  int largest = 0;  // of any channel
};

// The shot against `want`, the pointer's corner left out.
template <typename Want>
Difference compare(const WindowPicture& shot, const Want& want) {
  double squared = 0;
  std::size_t samples = 0;
  int largest = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (inCursorBox(x, y)) continue;
      const Rgb got = shot.at(x, y);
      const Rgb expected = want(x, y);
      for (const int d : {got.r - expected.r, got.g - expected.g, got.b - expected.b}) {
        squared += double(d) * d;
        largest = std::max(largest, std::abs(d));
      }
      samples += 3;
    }
  }
  const double mse = squared / double(samples);
  return {mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse), largest};
}

struct Path {
  const char* name;
  const char* picture;
  const char* codec;
  const char* videoType;  // the packet that carries the picture
  // At least this PSNR against the scene (99: exact); raw NV12 is held instead to the reference
  // conversion of the NV12 sent, within one step per channel.
  double minimumPSNR;
  bool againstNV12Reference = false;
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
    client.putImage(0, 0, kWidth, kHeight, scene().plane(0).data, scene().plane(0).stride);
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
    Difference seen;
    const ReferenceFromNV12 reference;
    const bool shown = wait_for([&] {
      shot = window_->grab();
      if (shot.width != kWidth || shot.height != kHeight) return false;
      if (path.againstNV12Reference) {
        seen = compare(shot, [&](int x, int y) { return reference.at(x, y); });
        return seen.largest <= 1;
      }
      seen = compare(shot, sceneAt);
      return seen.psnr >= path.minimumPSNR;
    });
    EXPECT_TRUE(shown) << path.name << ": window " << shot.width << "x" << shot.height << ", PSNR " << seen.psnr
                       << ", largest step " << seen.largest << "\n" << receiver_->stderr_text();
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
                                           Path{"RawNV12", "rawNV12Direct", "automatic", "0x22", 0, true},
                                           Path{"H264", "standard", "h264", "0x21", 38.0},
                                           Path{"HEVC", "standard", "hevc", "0x21", 38.0}),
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
