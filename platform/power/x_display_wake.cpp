#include "platform/power/x_display_wake.h"

#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include "platform/x11/connection.h"
#include "platform/x11/requests.h"

namespace qv::power {

struct BlankingSuspension::Connection {
  x11::Connection x;
};

std::unique_ptr<BlankingSuspension> BlankingSuspension::begin() {
  std::optional<x11::Connection> x = x11::Connection::open({});
  if (!x || !x11::hasExtension(x->get(), &xcb_screensaver_id)) return nullptr;
  xcb_screensaver_suspend(x->get(), 1);
  xcb_flush(x->get());
  return std::unique_ptr<BlankingSuspension>(
      new BlankingSuspension(std::make_unique<Connection>(Connection{std::move(*x)})));
}

BlankingSuspension::BlankingSuspension(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

BlankingSuspension::~BlankingSuspension() {
  xcb_screensaver_suspend(connection_->x.get(), 0);
  xcb_flush(connection_->x.get());
}

bool wakeXDisplay() {
  const std::optional<x11::Connection> x = x11::Connection::open({});
  if (!x) return false;
  xcb_connection_t* connection = x->get();
  xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
  if (x11::hasExtension(connection, &xcb_dpms_id)) {
    const x11::Reply<xcb_dpms_capable_reply_t> capable(
        xcb_dpms_capable_reply(connection, xcb_dpms_capable(connection), nullptr));
    if (capable && capable->capable != 0) xcb_dpms_force_level(connection, XCB_DPMS_DPMS_MODE_ON);
  }
  // Seen by the server before the connection closes.
  x11::answers(connection);
  return true;
}

}  // namespace qv::power
