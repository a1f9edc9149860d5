#include "platform/privacy/privacy_x11.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <vector>

#include "platform/privacy/input_access.h"
#include "platform/privacy/screen_capture_access.h"

namespace qv::privacy {

namespace {

class Connection {
 public:
  explicit Connection(const std::string& display)
      : connection_(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr)) {}
  ~Connection() { xcb_disconnect(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool opened() const { return xcb_connection_has_error(connection_) == 0; }
  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

 private:
  xcb_connection_t* connection_;
};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Selects raw key presses for every master device on the root window, then selects nothing again.
void touchRawKeyEvents(const Connection& connection) {
  std::free(xcb_input_xi_query_version_reply(connection.get(), xcb_input_xi_query_version(connection.get(), 2, 2),
                                             nullptr));
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
  std::free(xcb_request_check(connection.get(),
                              xcb_input_xi_select_events_checked(connection.get(), connection.root(), 1, &selection.head)));
  selection.mask = 0;
  std::free(xcb_request_check(connection.get(),
                              xcb_input_xi_select_events_checked(connection.get(), connection.root(), 1, &selection.head)));
}

std::optional<std::string> listMonitors(const std::string& display) {
  const Connection connection(display);
  if (!connection.opened()) return "cannot open X display " + describeDisplay(display);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection.get(), &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) return "X display " + describeDisplay(display) + " lacks RANDR";
  std::free(xcb_randr_query_version_reply(connection.get(), xcb_randr_query_version(connection.get(), 1, 5), nullptr));
  xcb_randr_get_monitors_reply_t* monitors = xcb_randr_get_monitors_reply(
      connection.get(), xcb_randr_get_monitors(connection.get(), connection.root(), 1), nullptr);
  if (monitors == nullptr) return "X display " + describeDisplay(display) + " does not list its monitors";
  const int count = xcb_randr_get_monitors_monitors_length(monitors);
  std::free(monitors);
  if (count == 0) return "X display " + describeDisplay(display) + " has no active monitor";
  return std::nullopt;
}

}  // namespace

std::string describeDisplay(const std::string& display) {
  if (!display.empty()) return display;
  const char* variable = std::getenv("DISPLAY");
  if (variable != nullptr && *variable != '\0') return variable;
  return "(DISPLAY is not set)";
}

X11PrivacyAccess::X11PrivacyAccess(std::string display) : display_(std::move(display)) {}

Grants X11PrivacyAccess::check() {
  const ScreenCaptureAccess capture = checkScreenCaptureAccess(display_);
  const InputAccess input = checkInputAccess(display_);
  Grants grants{capture.granted(), input.accessibility(), input.inputMonitoring(), {}};
  if (!capture.displayOpens) {
    grants.reason = "cannot open X display " + describeDisplay(display_);
    return grants;
  }
  std::vector<std::string> missing;
  if (!capture.sharedMemory) missing.emplace_back("MIT-SHM");
  if (!capture.cursorImages) missing.emplace_back("XFIXES");
  if (!capture.damage) missing.emplace_back("DAMAGE");
  if (!input.xtest) missing.emplace_back("XTEST");
  if (!input.xinput2) missing.emplace_back("XInputExtension 2");
  if (!missing.empty()) grants.reason = "X display " + describeDisplay(display_) + " lacks " + joined(missing);
  return grants;
}

Grants X11PrivacyAccess::requestInputMonitoring() {
  {
    const Connection connection(display_);
    if (connection.opened() && checkInputAccess(display_).xinput2) touchRawKeyEvents(connection);
  }
  return check();
}

void X11PrivacyAccess::probeScreenContent(ProbeCompletion done) {
  if (!probeQueue_) probeQueue_ = std::make_unique<dispatch::SerialQueue>("com.quorvastine.privacy.probe");
  probeQueue_->async([display = display_, done = std::move(done)] { done(listMonitors(display)); });
}

}  // namespace qv::privacy
