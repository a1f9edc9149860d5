#pragma once
// The X server's own screen saver and DPMS: suspending blanking while we stream, and waking the display.

#include <memory>

namespace qv::power {

// X blanking suspended for as long as the object lives (the suspension is tied to its connection).
class BlankingSuspension {
 public:
  // nullptr without an X display or without the MIT-SCREEN-SAVER extension.
  static std::unique_ptr<BlankingSuspension> begin();
  ~BlankingSuspension();
  BlankingSuspension(const BlankingSuspension&) = delete;
  BlankingSuspension& operator=(const BlankingSuspension&) = delete;

 private:
  struct Connection;
  explicit BlankingSuspension(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

// Resets the screen saver and forces DPMS on; false without an X display.
bool wakeXDisplay();

}  // namespace qv::power
