#include "platform/privacy/screen_capture_access.h"

#include <xcb/xcb.h>

#include <cstring>

#include "platform/x11/connection.h"
#include "platform/x11/requests.h"

namespace qv::privacy {

namespace {

bool hasExtension(xcb_connection_t* connection, const char* name) {
  const x11::Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
      connection, xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply != nullptr && reply->present != 0;
}

}  // namespace

ScreenCaptureAccess checkScreenCaptureAccess(const std::string& display) {
  const std::optional<x11::Connection> connection = x11::Connection::open(display);
  ScreenCaptureAccess access;
  if (connection) {
    access.displayOpens = true;
    access.sharedMemory = hasExtension(connection->get(), "MIT-SHM");
    access.cursorImages = hasExtension(connection->get(), "XFIXES");
    access.damage = hasExtension(connection->get(), "DAMAGE");
  }
  return access;
}

}  // namespace qv::privacy
