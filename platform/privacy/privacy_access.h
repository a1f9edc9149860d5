#pragma once
// What this desktop lets the sender do: capture the screen, drive input (accessibility) and watch input
// (input monitoring). Checks never ask the user; the X11 desktop has nothing to ask, so a request only
// touches what it asks for and checks again.

#include <functional>
#include <optional>
#include <string>

namespace qv::privacy {

struct Grants {
  bool screenCapture = false;
  bool accessibility = false;
  bool inputMonitoring = false;
  // Why something is missing; empty when all three are granted.
  std::string reason;
  bool operator==(const Grants&) const = default;
};

// The failure of a screen-content probe as text; none when the content could be listed.
using ProbeCompletion = std::function<void(std::optional<std::string> failure)>;

class PrivacyAccess {
 public:
  virtual ~PrivacyAccess() = default;

  virtual Grants check() = 0;
  // Starts watching raw key events and drops the watch at once, then checks again.
  virtual Grants requestInputMonitoring() = 0;
  // Lists the screen content a capture would see. `done` runs once, on any thread.
  virtual void probeScreenContent(ProbeCompletion done) = 0;
};

}  // namespace qv::privacy
