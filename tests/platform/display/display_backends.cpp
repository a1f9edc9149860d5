#include "tests/platform/display/display_backends.h"

#include <chrono>
#include <cstdlib>

namespace qv::display::test {

bool MemoryBackend::start(std::string*) {
  server_ = std::make_unique<MemoryDisplayServer>(Size{8192, 4096});
  return server_->addPhysicalDisplay("MAIN", {{0, 0}, {1920, 1080}}, true) != 0;
}

bool X11Backend::start(std::string* error) {
  xvfb_ = qv::test::XvfbServer::start({8192, 4096, 24, {}}, error);
  if (!xvfb_ || !prepare(error)) return false;
  server_ = X11DisplayServer::open(xvfb_->display(), error);
  return server_ != nullptr;
}

bool X11Backend::restartServer(std::string* error) { return xvfb_->restart(error) && prepare(error); }

bool X11Backend::prepare(std::string* error) {
  // A user monitor on the output stands for the machine's display; the output's mode shrinks to it so
  // that the root can grow again.
  if (!xrandr("--setmonitor '*MAIN' 1920/508x1080/286+0+0 screen") ||
      !xrandr("--newmode 1920x1080 0 1920 1920 1920 1920 1080 1080 1080 1080") ||
      !xrandr("--addmode screen 1920x1080") || !xrandr("--output screen --mode 1920x1080 --fb 1920x1080")) {
    *error = "xrandr could not prepare the server";
    return false;
  }
  return true;
}

bool X11Backend::xrandr(const std::string& arguments) {
  const std::string command = "DISPLAY=" + xvfb_->display() + " timeout 10 xrandr " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

ReportRecorder::ReportRecorder(DisplayServer& server) : server_(server) {
  token_ = server_.addReconfigurationCallback([this](DisplayID id, ChangeFlags flags) {
    std::lock_guard lock(mutex_);
    reports_.emplace_back(id, flags);
    changed_.notify_all();
  });
}

ReportRecorder::~ReportRecorder() { server_.removeReconfigurationCallback(token_); }

bool ReportRecorder::seenLocked(DisplayID id, ChangeFlags flags) const {
  for (const auto& [reported, bits] : reports_) {
    if (reported == id && (bits & flags) == flags) return true;
  }
  return false;
}

bool ReportRecorder::waitFor(DisplayID id, ChangeFlags flags) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seenLocked(id, flags); });
}

DisplayID ReportRecorder::firstLocked(ChangeFlags flags) const {
  for (const auto& [reported, bits] : reports_) {
    if ((bits & flags) == flags) return reported;
  }
  return 0;
}

DisplayID ReportRecorder::waitForAny(ChangeFlags flags) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(20), [&] { return firstLocked(flags) != 0; });
  return firstLocked(flags);
}

bool ReportRecorder::seen(DisplayID id, ChangeFlags flags) {
  std::lock_guard lock(mutex_);
  return seenLocked(id, flags);
}

void ReportRecorder::clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

}  // namespace qv::display::test
