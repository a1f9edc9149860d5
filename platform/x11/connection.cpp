#include "platform/x11/connection.h"

#include <csignal>
#include <cstdlib>
#include <mutex>

namespace qv::x11 {

std::optional<Connection> Connection::open(const std::string& displayName, std::string* error) {
  // xcb writes without MSG_NOSIGNAL: a server that goes away must give errors, not end the process.
  static std::once_flag pipeSignalIgnored;
  std::call_once(pipeSignalIgnored, [] { std::signal(SIGPIPE, SIG_IGN); });
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
  if (xcb_connection_has_error(connection.get()) != 0) {
    if (error) *error = "cannot open X display " + describeDisplay(displayName);
    return std::nullopt;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int index = 0; index < screenNumber && screens.rem > 0; ++index) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    if (error) *error = "X display " + describeDisplay(displayName) + " has no screen " + std::to_string(screenNumber);
    return std::nullopt;
  }
  return Connection(std::move(connection), screens.data);
}

std::string describeDisplay(const std::string& displayName) {
  if (!displayName.empty()) return displayName;
  const char* variable = std::getenv("DISPLAY");
  if (variable != nullptr && *variable != '\0') return variable;
  return "(DISPLAY is not set)";
}

}  // namespace qv::x11
