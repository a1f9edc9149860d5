#pragma once
// One owned connection to an X display, opened by name with an error text that says which display.

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

namespace qv::x11 {

class Connection {
 public:
  // Opens `displayName` (empty: $DISPLAY) and finds its default screen. nullopt when that fails, with
  // `error` (when given) set to "cannot open X display NAME" or "X display NAME has no screen N".
  static std::optional<Connection> open(const std::string& displayName, std::string* error = nullptr);

  xcb_connection_t* get() const { return connection_.get(); }
  xcb_screen_t* screen() const { return screen_; }  // owned by the connection's setup data
  xcb_window_t root() const { return screen_->root; }
  int fileDescriptor() const { return xcb_get_file_descriptor(connection_.get()); }
  // True once the connection broke: the server went away, or it was shut.
  bool broken() const { return xcb_connection_has_error(connection_.get()) != 0; }

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
  };
  Connection(std::unique_ptr<xcb_connection_t, Disconnect> connection, xcb_screen_t* screen)
      : connection_(std::move(connection)), screen_(screen) {}

  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  xcb_screen_t* screen_ = nullptr;
};

// The display a name stands for, for messages: the name, else $DISPLAY, else "(DISPLAY is not set)".
std::string describeDisplay(const std::string& displayName);

}  // namespace qv::x11
