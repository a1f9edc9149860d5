#include "platform/privacy/screen_capture_access.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace qv::privacy {

namespace {

bool hasExtension(xcb_connection_t* connection, const char* name) {
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
      connection, xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const bool present = reply != nullptr && reply->present != 0;
  std::free(reply);
  return present;
}

}  // namespace

ScreenCaptureAccess checkScreenCaptureAccess(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  ScreenCaptureAccess access;
  if (xcb_connection_has_error(connection) == 0) {
    access.displayOpens = true;
    access.sharedMemory = hasExtension(connection, "MIT-SHM");
    access.cursorImages = hasExtension(connection, "XFIXES");
    access.damage = hasExtension(connection, "DAMAGE");
  }
  xcb_disconnect(connection);
  return access;
}

}  // namespace qv::privacy
