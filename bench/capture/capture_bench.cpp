// Grab cost per frame beside a memcpy of the same bytes, and the time from a fill on the screen to the
// frame handed over. Runs its own Xvfb large enough for 5K.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/capture/capture_x11.h"
#include "platform/capture/shm_grabber.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::capture::Rect;

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double averageGrabMicros(qv::capture::ShmGrabber& grabber, const Rect& rect, qv::pixel::PixelBuffer& picture, int rounds) {
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    if (auto failure = grabber.grab({rect}, picture)) {
      std::fprintf(stderr, "grab failed: %s\n", failure->c_str());
      std::exit(1);
    }
  }
  return microsecondsSince(start) / rounds;
}

double averageMemcpyMicros(std::size_t bytes, int rounds) {
  std::vector<std::uint8_t> from(bytes, 1), to(bytes);
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    from[static_cast<std::size_t>(round) % bytes] = static_cast<std::uint8_t>(round);
    std::memcpy(to.data(), from.data(), bytes);
  }
  const double result = microsecondsSince(start) / rounds;
  if (to[0] == 0xee) std::puts("");  // keeps the copies observable
  return result;
}

void grabCosts(const std::string& display) {
  struct Size {
    const char* name;
    int width, height;
  };
  const Size sizes[] = {{"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"5K", 5120, 2880}};
  std::printf("%-6s %-10s %14s %16s\n", "size", "region", "grab us/frame", "memcpy us/frame");
  for (const Size& size : sizes) {
    std::string error;
    const Rect rect{0, 0, size.width, size.height};
    auto grabber = qv::capture::ShmGrabber::open(display, rect, &error);
    if (!grabber) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    qv::pixel::PixelBuffer picture(qv::pixel::PixelFormat::BGRA, size.width, size.height);
    const int rounds = size.width > 4000 ? 40 : 200;
    const Rect small{size.width / 2, size.height / 2, 64, 64};
    const double full = averageGrabMicros(*grabber, rect, picture, rounds);
    const double fullCopy = averageMemcpyMicros(static_cast<std::size_t>(size.width) * size.height * 4, rounds);
    const double tile = averageGrabMicros(*grabber, small, picture, rounds * 10);
    const double tileCopy = averageMemcpyMicros(64 * 64 * 4, rounds * 10);
    std::printf("%-6s %-10s %14.1f %16.1f\n", size.name, "full", full, fullCopy);
    std::printf("%-6s %-10s %14.1f %16.1f\n", size.name, "64x64", tile, tileCopy);
  }
}

class FrameWaiter {
 public:
  void delivered() {
    std::lock_guard lock(mutex_);
    ++frames_;
    arrived_.notify_all();
  }
  bool waitBeyond(int count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ > count; });
  }
  int frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int frames_ = 0;
};

void fillToFrameLatency(const std::string& display) {
  const Rect rect{0, 0, 1920, 1080};
  qv::capture::FrameSourceConfiguration configuration;
  configuration.width = rect.width;
  configuration.height = rect.height;
  configuration.minimumFrameIntervalNs = 0;
  qv::capture::X11FrameSource source({display, rect}, configuration);
  FrameWaiter waiter;
  if (auto error = source.start(
          [&](const qv::capture::Frame& frame) {
            if (qv::capture::canContainFrame(frame.status)) waiter.delivered();
          },
          [](const qv::capture::StreamError& error) {
            std::fprintf(stderr, "capture error: %s\n", error.description.c_str());
          })) {
    std::fprintf(stderr, "%s\n", error->c_str());
    std::exit(1);
  }
  waiter.waitBeyond(0);
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const std::uint32_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, screen->root, 0, nullptr);
  std::vector<double> samples;
  for (int round = 0; round < 300; ++round) {
    const int before = waiter.frames();
    const std::uint32_t colour = static_cast<std::uint32_t>(round) * 0x010203u;
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t fill{static_cast<std::int16_t>(100 + round % 100), 100, 64, 64};
    const auto start = Clock::now();
    xcb_poly_fill_rectangle(connection, screen->root, gc, 1, &fill);
    xcb_flush(connection);
    if (!waiter.waitBeyond(before)) break;
    samples.push_back(microsecondsSince(start));
  }
  source.stop();
  xcb_disconnect(connection);
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return;
  std::printf("fill 64x64 -> frame handed over (1080p, %zu samples): median %.0f us, p95 %.0f us (bound: 2000 us median)\n",
              samples.size(), samples[samples.size() / 2], samples[samples.size() * 95 / 100]);
}

}  // namespace

int main() {
  std::string error;
  auto server = qv::test::XvfbServer::start({5120, 2880, 24, {}}, &error);
  if (!server) {
    std::fprintf(stderr, "no Xvfb: %s\n", error.c_str());
    return 1;
  }
  grabCosts(server->display());
  fillToFrameLatency(server->display());
  return 0;
}
