// qv-scene: moves a test scene on the sender's X display and, given the receiver's display, measures how
// long a change on the sender's screen takes to show in the receiver's window and writes a screenshot of
// that window. Prints one JSON line at the end.
//
// usage: qv-scene --sender DISPLAY [--receiver DISPLAY] [--seconds S] [--fps N (0: still)] [--busy] [--probe]
//                 [--screenshot FILE.png]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scene.h"
#include "tests/support/receiver_window.h"
#include "window_png.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMarker = 32;  // the square whose colour flips, at (kMarkerX, kMarkerY) of the sender's screen
constexpr int kMarkerX = 16;
constexpr int kMarkerY = 40;
constexpr std::uint32_t kMarkerColours[2] = {0x101010, 0xF0F0F0};
constexpr auto kMissedAfter = std::chrono::milliseconds(1000);
constexpr int kTolerance = 48;

struct Options {
  std::string sender;
  std::string receiver;
  double seconds = 10;
  int fps = 30;
  bool busy = false;
  bool probe = false;
  std::string screenshot;
  bool help = false;
};

constexpr const char* kUsage =
    "usage: qv-scene --sender DISPLAY [--receiver DISPLAY] [--seconds S] [--fps N] [--busy] [--probe] "
    "[--screenshot FILE.png] [--help]\n";

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      o.help = true;
      return o;
    }
    if (name == "--busy") {
      o.busy = true;
    } else if (name == "--probe") {
      o.probe = true;
    } else if (i + 1 < argc && name == "--sender") {
      o.sender = argv[++i];
    } else if (i + 1 < argc && name == "--receiver") {
      o.receiver = argv[++i];
    } else if (i + 1 < argc && name == "--seconds") {
      o.seconds = std::atof(argv[++i]);
    } else if (i + 1 < argc && name == "--fps") {
      o.fps = std::max(0, std::atoi(argv[++i]));
    } else if (i + 1 < argc && name == "--screenshot") {
      o.screenshot = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  if (o.sender.empty() || ((o.probe || !o.screenshot.empty()) && o.receiver.empty())) return std::nullopt;
  return o;
}

bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > kTolerance) return false;
  }
  return true;
}

// A second client on the sender's display that only flips the marker.
class Marker {
 public:
  explicit Marker(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
  }
  ~Marker() { xcb_disconnect(connection_); }
  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }
  // Draws the marker in `rgb` and returns once the server has done it.
  void show(std::uint32_t rgb) {
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t rect{kMarkerX, kMarkerY, kMarker, kMarker};
    xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &rect);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  std::uint32_t gc_ = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(options->sender.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "qv-scene: cannot open %s\n", options->sender.c_str());
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  Scene scene(connection, screen, options->busy);
  scene.drawBackdrop();

  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options->seconds));
  std::int64_t frames = 0;
  std::thread mover([&] {
    if (options->fps == 0) return;  // a still screen: only the probe's marker changes
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / options->fps);
    auto next = Clock::now();
    while (Clock::now() < end) {
      scene.step();
      frames += 1;
      next += interval;
      std::this_thread::sleep_until(next);
    }
  });

  std::vector<double> latencies;
  int missed = 0;
  if (options->probe) {
    Marker marker(options->sender);
    qv::test::ReceiverWindow view(options->receiver);
    int flip = 0;
    while (view.ok() && Clock::now() < end) {
      const qv::test::WindowPicture size = view.grab();
      if (size.width == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      const int x = (kMarkerX + kMarker / 2) * size.width / std::max(1, marker.width());
      const int y = (kMarkerY + kMarker / 2) * size.height / std::max(1, marker.height());
      const std::uint32_t colour = kMarkerColours[flip++ % 2];
      marker.show(colour);
      const auto start = Clock::now();
      bool seen = false;
      while (Clock::now() - start < kMissedAfter) {
        if (const auto p = view.pixel(x, y); p && near(*p, colour)) {
          seen = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
      }
      if (seen) {
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      } else {
        missed += 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100 + flip * 37 % 100));
    }
  }
  mover.join();

  bool screenshot = false;
  if (!options->screenshot.empty()) {
    qv::test::ReceiverWindow view(options->receiver);
    screenshot = view.ok() && writePNG(view.grab(), options->screenshot);
  }
  std::printf("{\"frames\":%lld,\"samples\":%zu,\"missed\":%d,\"median_ms\":%.2f,\"p95_ms\":%.2f,\"screenshot\":%s}\n",
              static_cast<long long>(frames), latencies.size(), missed, percentile(latencies, 0.5),
              percentile(latencies, 0.95), screenshot ? "true" : "false");
  xcb_disconnect(connection);
  return options->screenshot.empty() || screenshot ? 0 : 1;
}
