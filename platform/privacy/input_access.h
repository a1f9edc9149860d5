#pragma once
// Whether this desktop lets us watch and drive input: listening needs XInput 2 (input monitoring),
// injecting needs XTEST (accessibility).

#include <optional>
#include <string>

#include "platform/x11/connection.h"

namespace qv::privacy {

struct InputAccess {
  bool displayOpens = false;
  bool xinput2 = false;  // XInputExtension, version 2 or later
  bool xtest = false;    // XTEST
  bool inputMonitoring() const { return displayOpens && xinput2; }
  bool accessibility() const { return displayOpens && xtest; }
};

// Checks `display` (empty: $DISPLAY) on a connection of its own. Everything false when it does not open.
InputAccess checkInputAccess(const std::string& display = {});

// The same check, repeated (a poll) on one connection held across calls: it is opened on first use and
// opened again when the server stopped answering or $DISPLAY now names another display.
class InputAccessProbe {
 public:
  explicit InputAccessProbe(std::string display = {}) : display_(std::move(display)) {}
  InputAccess check();

 private:
  std::string display_;
  std::string openedFor_;  // what display_ named when the connection opened
  std::optional<x11::Connection> connection_;
};

}  // namespace qv::privacy
