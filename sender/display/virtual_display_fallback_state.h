#pragma once
// Whether a session captures a physical display in place of its virtual display, with the bookkeeping
// of the probes that try to return to the virtual one.

#include <optional>

struct KXVirtualDisplayFallbackState {
  bool isActive = false;
  std::optional<double> enteredAt;           // system uptime, seconds
  std::optional<double> lastRestoreProbeAt;  // system uptime, seconds
  int probeCount = 0;

  bool operator==(const KXVirtualDisplayFallbackState&) const = default;
};
