#pragma once
// The RandR requests the X11 display server needs, as small blocking calls on one xcb connection.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/display/display_types.h"

namespace qv::display::x11 {

struct Monitor {
  std::string name;
  xcb_atom_t atom = XCB_ATOM_NONE;
  bool primary = false;
  bool automatic = false;
  Rect rect;
  std::uint32_t widthMm = 0;
  std::uint32_t heightMm = 0;
  std::vector<xcb_randr_output_t> outputs;
};

// Active monitors in the server's order; nullopt when the request fails.
std::optional<std::vector<Monitor>> readMonitors(xcb_connection_t* connection, xcb_window_t root);

// Adds a monitor; the server refuses a name that exists. libxcb's own SetMonitor encodes the request
// wrongly (it asserts), so it is built by hand. False when the server refused it.
bool setMonitor(xcb_connection_t* connection, xcb_window_t root, const Monitor& monitor);
bool deleteMonitor(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t name);
bool setOutputPrimary(xcb_connection_t* connection, xcb_window_t root, xcb_randr_output_t output);

// The extent of every enabled CRTC: the root cannot shrink below it.
std::optional<Size> crtcExtent(xcb_connection_t* connection, xcb_window_t root);
std::optional<Size> maxScreenSize(xcb_connection_t* connection, xcb_window_t root);
std::optional<Size> screenSize(xcb_connection_t* connection, xcb_window_t root);
// Physical size follows at 96 dpi. False when the server refused it.
bool setScreenSize(xcb_connection_t* connection, xcb_window_t root, Size size);

}  // namespace qv::display::x11
