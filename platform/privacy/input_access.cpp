#include "platform/privacy/input_access.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace qv::privacy {

namespace {

bool present(xcb_connection_t* connection, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, extension);
  return reply != nullptr && reply->present != 0;
}

bool hasXInput2(xcb_connection_t* connection) {
  if (!present(connection, &xcb_input_id)) return false;
  xcb_input_xi_query_version_reply_t* version =
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
  const bool two = version != nullptr && version->major_version >= 2;
  std::free(version);
  return two;
}

}  // namespace

InputAccess checkInputAccess(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  InputAccess access;
  if (xcb_connection_has_error(connection) == 0) {
    access.displayOpens = true;
    access.xinput2 = hasXInput2(connection);
    access.xtest = present(connection, &xcb_test_id);
  }
  xcb_disconnect(connection);
  return access;
}

}  // namespace qv::privacy
