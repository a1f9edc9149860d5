// The real receiver program windowed on its own Xvfb: screenshots of the status screen with its PIN in
// English and Chinese, pictures streamed over a real secure session (tile delta and H.264) shown at the
// right place in the right colours, and the window title during the session.

#include <gtest/gtest.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "colour_near.h"
#include "receiver_process.h"
#include "sender_peer.h"
#include "test_streams.h"
#include "tests/support/receiver_window.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb_server.h"
#include "tile_writer.h"


namespace {

namespace fs = std::filesystem;
using interop::wait_for;
using interop::near;
using qv::test::Rgb;
using qv::test::WindowPicture;
using qvtest::Bytes;

constexpr auto kPatience = std::chrono::seconds(30);
// The windowed receiver's output, and the status layout's scale on it (height / 900).
constexpr int kOutW = 980;
constexpr int kOutH = 620;
constexpr double kScale = kOutH / 900.0;


std::string hex(const std::uint8_t* bytes, std::size_t n) {
  std::string out(2 * n + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

// A socket to the receiver with blocking frame reads bounded in time.
class Link {
 public:
  explicit Link(int port) : fd_(interop::connect_with_retry(port)) {}
  ~Link() {
    if (fd_ >= 0) close(fd_);
  }
  bool send(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  std::optional<qvtest::Frame> next() {
    Bytes head(5);
    if (!read_exactly(head.data(), head.size())) return std::nullopt;
    const std::uint32_t len = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                              (std::uint32_t{head[2]} << 8) | head[3];
    qvtest::Frame f{head[4], Bytes(len - 1)};
    if (!read_exactly(f.payload.data(), f.payload.size())) return std::nullopt;
    return f;
  }
  // The paired handshake with a sender the receiver trusts; then the display profile.
  bool handshake(qvtest::SenderPeer& sender) {
    const auto hello = next();
    if (!hello || hello->type != 0x01 || !send(qvtest::make_frame(0x02, sender.reply(hello->payload)))) return false;
    const auto challenge = next();
    Bytes confirm;
    if (!challenge || challenge->type != 0x03 || !sender.challenge(challenge->payload, &confirm)) return false;
    const auto profile = next();
    return profile && profile->type == 0x05;
  }

 private:
  bool read_exactly(std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) return false;
      const ssize_t r = recv(fd_, out + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  int fd_;
};

class ReceiverWindow : public ::testing::Test {
 protected:
  // Starts Xvfb and the receiver on it, windowed, trusting `sender`, in `language`.
  void start(const std::string& language) {
    ASSERT_GE(sodium_init(), 0);
    std::string error;
    xvfb_ = qv::test::XvfbServer::start({1280, 800, 24, {}}, &error);
    ASSERT_NE(xvfb_, nullptr) << error;
    std::uint8_t receiver_private[32];
    randombytes_buf(receiver_private, sizeof receiver_private);
    const fs::path sec = folder_.path() / "sec";
    fs::create_directories(sec);
    std::ofstream(sec / "receiver_identity.key") << hex(receiver_private, 32) << "\n";
    std::ofstream(sec / "trusted_peers.txt") << hex(sender_.public_key(), 32) << "\n";
    fs::permissions(sec / "receiver_identity.key", fs::perms(0600));
    process_.emplace(folder_.path() / "home",
                     std::vector<std::string>{"--windowed", "--sec-dir", sec.string(), "--port", "0"},
                     interop::ReceiverProcess::Environment{{"DISPLAY", xvfb_->display()},
                                                           {"SDL_VIDEODRIVER", "x11"},
                                                           {"KX_LANG", language},
                                                           {"LANG", "C.UTF-8"}});
    port_ = process_->listening_port();
    ASSERT_NE(port_, 0) << process_->stderr_text();
    x_.emplace(xvfb_->display());
    ASSERT_TRUE(x_->ok());
  }

  // Waits for the status screen with its PIN and grabs it.
  WindowPicture status_screen(std::string* title) {
    const std::regex pin(R"(PIN [0-9]{3} [0-9]{3})");
    WindowPicture shot;
    const bool shown = wait_for([&] {
      *title = x_->title();
      if (!std::regex_search(*title, pin)) return false;
      shot = x_->grab();
      return shot.width == kOutW && shot.height == kOutH && near(shot.at(5, 5), {15, 18, 23}, 3);
    });
    EXPECT_TRUE(shown) << "title: " << *title << "\n" << process_->stderr_text();
    return shot;
  }

  // Waits until every probe shows its colour; false (with the first mismatch reported) when they never do.
  bool shows(const std::vector<std::pair<std::pair<int, int>, Rgb>>& probes, int tolerance) {
    WindowPicture shot;
    const bool ok = wait_for([&] {
      shot = x_->grab();
      if (shot.width != kOutW || shot.height != kOutH) return false;
      for (const auto& [point, colour] : probes) {
        if (!near(shot.at(point.first, point.second), colour, tolerance)) return false;
      }
      return true;
    });
    if (!ok && shot.width == kOutW && shot.height == kOutH) {
      for (const auto& [point, colour] : probes) {
        EXPECT_TRUE(near(shot.at(point.first, point.second), colour, tolerance))
            << "at " << point.first << "," << point.second;
      }
    }
    return ok;
  }

  qvtest::TempFolder folder_;
  qvtest::SenderPeer sender_;
  std::unique_ptr<qv::test::XvfbServer> xvfb_;
  std::optional<interop::ReceiverProcess> process_;
  std::optional<qv::test::ReceiverWindow> x_;
  int port_ = 0;
};

// Bright text pixels in a band of the status layout (logical units).
// At a point of the status layout, in its logical units.
Rgb at_logical(const WindowPicture& s, double x, double y) {
  return s.at(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
}

int text_pixels(const WindowPicture& s, double x0, double y0, double x1, double y1) {
  int n = 0;
  for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y) {
    for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x) {
      const Rgb p = s.at(x, y);
      n += p.r > 170 && p.g > 170 && p.b > 170;
    }
  }
  return n;
}

void expect_status_layout(const WindowPicture& shot) {
  const double lw = kOutW / kScale;
  const double start_button = lw - 72 - 200;  // wide layout: the button is 200 units
  EXPECT_TRUE(near(at_logical(shot, 20, 20), {15, 18, 23}, 3)) << "background";
  EXPECT_TRUE(near(at_logical(shot, 60, 140), {28, 31, 38}, 3)) << "panel";
  EXPECT_TRUE(near(at_logical(shot, 80, 310), {36, 38, 48}, 3)) << "left card";
  EXPECT_TRUE(near(at_logical(shot, start_button + 20, 200), {48, 173, 110}, 3)) << "start button";
  EXPECT_GT(text_pixels(shot, 92, 350, 700, 376), 40) << "status line";
  EXPECT_EQ(text_pixels(shot, 92, 380, 700, 400), 0) << "between status and sender labels";
}

struct Language {
  const char* code;
  const char* waiting;  // "receiver.status.waiting_for_sender" in that language
};

class WindowedStatusScreen : public ReceiverWindow, public ::testing::WithParamInterface<Language> {};

TEST_P(WindowedStatusScreen, ShowsThePinInItsLanguage) {
  start(GetParam().code);
  std::string title;
  const WindowPicture shot = status_screen(&title);
  ASSERT_EQ(shot.width, kOutW);
  EXPECT_NE(title.find(GetParam().waiting), std::string::npos) << title;
  expect_status_layout(shot);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowedStatusScreen,
                         ::testing::Values(Language{"en", "Waiting for a sender to connect"},
                                           Language{"zh", "正在等待发送端连接"}),
                         [](const auto& info) { return std::string(info.param.code); });

// Four quadrants and a black square, at the window's own size so that one picture pixel is one pixel.
struct Pattern {
  static constexpr Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  static constexpr int kSquare = 96;  // at (kSquare, kSquare), kSquare wide
  static Rgb at(int x, int y) {
    if (x >= kSquare && x < 2 * kSquare && y >= kSquare && y < 2 * kSquare) return {0, 0, 0};
    return kQuadrants[(y >= kOutH / 2 ? 2 : 0) + (x >= kOutW / 2 ? 1 : 0)];
  }
  // Probes inside each area, `margin` pixels clear of its edges.
  static std::vector<std::pair<std::pair<int, int>, Rgb>> probes(int margin) {
    std::vector<std::pair<std::pair<int, int>, Rgb>> out;
    for (const int x : {2 * kSquare + margin, kOutW / 2 - margin, kOutW / 2 + margin, kOutW - 1 - margin}) {
      for (const int y : {kOutH / 2 - margin, kOutH / 2 + margin, kOutH - 1 - margin}) out.push_back({{x, y}, at(x, y)});
    }
    out.push_back({{kSquare + margin, kSquare + margin}, {0, 0, 0}});
    out.push_back({{2 * kSquare - 1 - margin, 2 * kSquare - 1 - margin}, {0, 0, 0}});
    out.push_back({{kSquare - 1 - margin, kSquare + margin}, at(0, 0)});
    return out;
  }
};

TEST_F(ReceiverWindow, TileStreamShowsThePatternExactly) {
  start("en");
  std::string title;
  status_screen(&title);
  Link link(port_);
  ASSERT_TRUE(link.handshake(sender_)) << process_->stderr_text();
  qv::test::BgraPicture picture{kOutW, kOutH, std::vector<std::uint8_t>(std::size_t{kOutW} * kOutH * 4)};
  for (int y = 0; y < kOutH; ++y) {
    for (int x = 0; x < kOutW; ++x) {
      const Rgb c = Pattern::at(x, y);
      std::uint8_t* p = picture.pixels.data() + (std::size_t(y) * kOutW + x) * 4;
      p[0] = static_cast<std::uint8_t>(c.b);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.r);
      p[3] = 255;
    }
  }
  ASSERT_TRUE(link.send(sender_.seal(0x24, qv::test::tileFrame(picture, qv::test::allTiles(kOutW, kOutH)))));
  EXPECT_TRUE(shows(Pattern::probes(0), 0)) << process_->stderr_text();
}

// Over the connecting splash and then the picture, the title says what the status screen would: the
// status text of the session, never a fixed "Connecting".
TEST_F(ReceiverWindow, TitleFollowsTheSessionStatusWhileThePictureShows) {
  start("en");
  std::string title;
  status_screen(&title);
  Link link(port_);
  ASSERT_TRUE(link.handshake(sender_)) << process_->stderr_text();
  ASSERT_TRUE(link.send(sender_.seal(0x10, std::string(R"({"senderName":"Studio"})"))));
  EXPECT_TRUE(wait_for([&] { return x_->title().find("Mac connected, display profile sent") != std::string::npos; }))
      << x_->title();
  qv::test::BgraPicture picture{kOutW, kOutH, std::vector<std::uint8_t>(std::size_t{kOutW} * kOutH * 4, 0xFF)};
  ASSERT_TRUE(link.send(sender_.seal(0x24, qv::test::tileFrame(picture, qv::test::allTiles(kOutW, kOutH)))));
  ASSERT_TRUE(shows({{{kOutW / 2, kOutH / 2}, {255, 255, 255}}}, 0)) << process_->stderr_text();
  EXPECT_TRUE(wait_for([&] { return x_->title().find("Stream active") != std::string::npos; })) << x_->title();
  EXPECT_EQ(x_->title().find("Connecting"), std::string::npos) << x_->title();
}

// BT.709 video-range YCbCr of a colour.
void ycbcr(const Rgb& c, int* y, int* cb, int* cr) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  *y = static_cast<int>(16 + 219 * luma + 0.5);
  *cb = static_cast<int>(128 + 224 * (b - luma) / 1.8556 + 0.5);
  *cr = static_cast<int>(128 + 224 * (r - luma) / 1.5748 + 0.5);
}

TEST_F(ReceiverWindow, H264StreamShowsThePatternWithinTolerance) {
  start("en");
  std::string title;
  status_screen(&title);
  qv::test::YuvPicture yuv{kOutW, kOutH, std::vector<std::uint8_t>(std::size_t{kOutW} * kOutH),
                           std::vector<std::uint8_t>(std::size_t{kOutW} * kOutH / 4),
                           std::vector<std::uint8_t>(std::size_t{kOutW} * kOutH / 4)};
  for (int y = 0; y < kOutH; ++y) {
    for (int x = 0; x < kOutW; ++x) {
      int luma = 0, cb = 0, cr = 0;
      ycbcr(Pattern::at(x, y), &luma, &cb, &cr);
      yuv.y[std::size_t(y) * kOutW + x] = static_cast<std::uint8_t>(luma);
      if (x % 2 == 0 && y % 2 == 0) {
        yuv.u[std::size_t(y / 2) * (kOutW / 2) + x / 2] = static_cast<std::uint8_t>(cb);
        yuv.v[std::size_t(y / 2) * (kOutW / 2) + x / 2] = static_cast<std::uint8_t>(cr);
      }
    }
  }
  const auto stream = qv::test::encodeStream(1, {yuv, yuv});
  ASSERT_EQ(stream.accessUnits.size(), 2u);
  Link link(port_);
  ASSERT_TRUE(link.handshake(sender_)) << process_->stderr_text();
  ASSERT_TRUE(link.send(sender_.seal(0x20, stream.paramSets)));
  for (const auto& unit : stream.accessUnits) ASSERT_TRUE(link.send(sender_.seal(0x21, unit)));
  EXPECT_TRUE(shows(Pattern::probes(8), 24)) << process_->stderr_text();
}

}  // namespace
