#include "sender/shell/wiring/process_display_server.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "platform/defaults/defaults.h"
#include "platform/dispatch/main_thread.h"
#include "platform/display/memory_display_server.h"
#include "platform/display/x11_display_server.h"
#include "platform/log/log.h"
#include "sender/display/server_display_services.h"

namespace {

std::unique_ptr<qv::display::DisplayServer> openServer() {
  std::string error;
  if (std::unique_ptr<qv::display::X11DisplayServer> server = qv::display::X11DisplayServer::open("", &error))
    return server;
  qv::log::Logger("com.quorvastine.sender", "display").error("no display server: " + error);
  auto gone = std::make_unique<qv::display::MemoryDisplayServer>(qv::display::Size{});
  gone->disconnect();
  return gone;
}

qv::display::DisplayServer& processServer() {
  static const std::unique_ptr<qv::display::DisplayServer> server = openServer();
  return *server;
}

KXVirtualDisplayModeMemory& processModeMemory() {
  static KXVirtualDisplayModeMemory memory(processServer(), qv::defaults::Domain::standard(), qv::dispatch::onMain);
  return memory;
}

// Keeps the main loop serving events and timers while a display change settles.
void runMainLoop(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), Qt::PreciseTimer, &loop,
                     &QEventLoop::quit);
  loop.exec();
}

}  // namespace

std::unique_ptr<KXSessionDisplayServices> kxProcessDisplayServices() {
  return std::make_unique<KXServerDisplayServices>(processServer(), processModeMemory(), runMainLoop,
                                                   qv::dispatch::onMain);
}
