#pragma once
// The input module's room in the receiver context: the capture path with its listener, the window
// fallback's queue, the relay state, the injector for the sender's events, the grant probe and the last
// seen grants.

#include <cstdint>
#include <memory>

#include "platform/input/input_injector.h"
#include "platform/input/input_listener.h"
#include "platform/privacy/input_access.h"
#include "receiver/input/gesture_bridge.h"
#include "receiver/input/input_fallback.h"
#include "receiver/input/input_relay.h"

enum class kx_capture_path { off, global, window };

struct kx_input_context {
  kx_capture_path path = kx_capture_path::off;
  std::unique_ptr<qv::input::InputListener> listener;
  kx_input_relay relay;
  kx_input_fallback fallback;
  kx_gesture_bridge gesture;
  std::unique_ptr<qv::input::InputInjector> injector;
  bool injector_unavailable_logged = false;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  qv::privacy::InputAccessProbe access_probe;  // one connection serves every grant poll
  int input_monitoring = -1;  // last seen grants; -1 before the first poll
  int accessibility = -1;
  std::uint64_t last_permission_poll_ms = 0;
  int on_current_desktop = -1;  // the forward gate's last answer, for its change lines
};
