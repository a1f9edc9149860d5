#include "platform/privacy/input_access.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "platform/x11/requests.h"

namespace qv::privacy {

namespace {

// The version query is a round trip, so it also tells whether the server still answers.
bool hasXInput2(xcb_connection_t* connection) {
  if (!x11::hasExtension(connection, &xcb_input_id)) return false;
  const x11::Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
  return version != nullptr && version->major_version >= 2;
}

InputAccess accessOn(xcb_connection_t* connection) {
  InputAccess access;
  access.displayOpens = true;
  access.xinput2 = hasXInput2(connection);
  access.xtest = x11::hasExtension(connection, &xcb_test_id);
  return access;
}

}  // namespace

InputAccess checkInputAccess(const std::string& display) {
  const std::optional<x11::Connection> connection = x11::Connection::open(display);
  return connection ? accessOn(connection->get()) : InputAccess{};
}

InputAccess InputAccessProbe::check() {
  const std::string wanted = x11::describeDisplay(display_);
  if (connection_ && (wanted != openedFor_ || !x11::answers(connection_->get()))) connection_.reset();
  if (!connection_) {
    connection_ = x11::Connection::open(display_);
    openedFor_ = wanted;
  }
  return connection_ ? accessOn(connection_->get()) : InputAccess{};
}

}  // namespace qv::privacy
