#pragma once
// In-memory relay controller: records installs and stops; a test plays the local events and hot keys.

#include "sender/relays/input_relay_controller.h"

class KXMemoryInputRelayController final : public KXInputRelayController {
 public:
  void installKeyboardMonitors() override { install(keyboardInstalls); }
  void installMouseMonitors() override { install(mouseInstalls); }
  void installScrollMonitors() override { install(scrollInstalls); }

  // Monitors installed and not removed since.
  bool running() const { return monitorsInstalled_; }

  // A handler may stop the controller, so each is called through a copy.
  void capture(const KXMonitorInputEvent& event) {
    if (auto call = handler) call(event);
  }
  void pressSwitch(int direction) {
    if (auto call = switchHandler) call(direction);
  }
  void pressDeactivate() {
    if (auto call = deactivateHandler) call();
  }

  int keyboardInstalls = 0;
  int mouseInstalls = 0;
  int scrollInstalls = 0;
  int removals = 0;

 protected:
  void removeMonitors() override {
    if (monitorsInstalled_) ++removals;
    monitorsInstalled_ = false;
  }

 private:
  void install(int& count) {
    ++count;
    monitorsInstalled_ = true;
  }
  bool monitorsInstalled_ = false;
};
