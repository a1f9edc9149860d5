#pragma once
// Whether this desktop lets us watch and drive input: listening needs XInput 2 (input monitoring),
// injecting needs XTEST (accessibility).

#include <string>

namespace qv::privacy {

struct InputAccess {
  bool displayOpens = false;
  bool xinput2 = false;  // XInputExtension, version 2 or later
  bool xtest = false;    // XTEST
  bool inputMonitoring() const { return displayOpens && xinput2; }
  bool accessibility() const { return displayOpens && xtest; }
};

// Checks `display` (empty: $DISPLAY). Everything false when it does not open.
InputAccess checkInputAccess(const std::string& display = {});

}  // namespace qv::privacy
