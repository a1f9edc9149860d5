#pragma once
// An owned xcb connection and the few checks every X11 capture piece makes on it.

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

namespace qv::capture {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct XcbDisplay {
  XcbConnectionPtr connection;
  xcb_screen_t* screen = nullptr;  // owned by the connection's setup data
};

// Opens `displayName` (empty: $DISPLAY). nullopt with `error` filled when that fails.
std::optional<XcbDisplay> openXcbDisplay(const std::string& displayName, std::string* error);

// "X error N (Name)" for an error the server returned.
std::string describeXError(const xcb_generic_error_t& error);

}  // namespace qv::capture
