#include "platform/privacy/privacy_x11.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <vector>

#include "platform/privacy/input_access.h"
#include "platform/privacy/screen_capture_access.h"
#include "platform/x11/connection.h"
#include "platform/x11/requests.h"

namespace qv::privacy {

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Selects raw key presses for every master device on the root window, then selects nothing again.
void touchRawKeyEvents(const x11::Connection& connection) {
  std::free(xcb_input_xi_query_version_reply(connection.get(), xcb_input_xi_query_version(connection.get(), 2, 2),
                                             nullptr));
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
  x11::requestError(connection.get(),
                    xcb_input_xi_select_events_checked(connection.get(), connection.root(), 1, &selection.head));
  selection.mask = 0;
  x11::requestError(connection.get(),
                    xcb_input_xi_select_events_checked(connection.get(), connection.root(), 1, &selection.head));
}

std::optional<std::string> listMonitors(const std::string& display) {
  std::string error;
  const std::optional<x11::Connection> connection = x11::Connection::open(display, &error);
  if (!connection) return error;
  const std::string name = x11::describeDisplay(display);
  if (!x11::hasExtension(connection->get(), &xcb_randr_id)) return "X display " + name + " lacks RANDR";
  std::free(xcb_randr_query_version_reply(connection->get(), xcb_randr_query_version(connection->get(), 1, 5), nullptr));
  const x11::Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
      connection->get(), xcb_randr_get_monitors(connection->get(), connection->root(), 1), nullptr));
  if (monitors == nullptr) return "X display " + name + " does not list its monitors";
  if (xcb_randr_get_monitors_monitors_length(monitors.get()) == 0) return "X display " + name + " has no active monitor";
  return std::nullopt;
}

}  // namespace

X11PrivacyAccess::X11PrivacyAccess(std::string display) : display_(std::move(display)) {}

Grants X11PrivacyAccess::check() {
  const ScreenCaptureAccess capture = checkScreenCaptureAccess(display_);
  const InputAccess input = checkInputAccess(display_);
  Grants grants{capture.granted(), input.accessibility(), input.inputMonitoring(), {}};
  if (!capture.displayOpens) {
    grants.reason = "cannot open X display " + x11::describeDisplay(display_);
    return grants;
  }
  std::vector<std::string> missing;
  if (!capture.sharedMemory) missing.emplace_back("MIT-SHM");
  if (!capture.cursorImages) missing.emplace_back("XFIXES");
  if (!capture.damage) missing.emplace_back("DAMAGE");
  if (!input.xtest) missing.emplace_back("XTEST");
  if (!input.xinput2) missing.emplace_back("XInputExtension 2");
  if (!missing.empty()) grants.reason = "X display " + x11::describeDisplay(display_) + " lacks " + joined(missing);
  return grants;
}

Grants X11PrivacyAccess::requestInputMonitoring() {
  {
    const std::optional<x11::Connection> connection = x11::Connection::open(display_);
    if (connection && checkInputAccess(display_).xinput2) touchRawKeyEvents(*connection);
  }
  return check();
}

void X11PrivacyAccess::probeScreenContent(ProbeCompletion done) {
  if (!probeQueue_) probeQueue_ = std::make_unique<dispatch::SerialQueue>("com.quorvastine.privacy.probe");
  probeQueue_->async([display = display_, done = std::move(done)] { done(listMonitors(display)); });
}

}  // namespace qv::privacy
