#pragma once
// Keeping the display and the system awake while a session is connected, or while the user asked for it
// with the keep-awake choice. Main thread only.

#include <cstdint>
#include <memory>

// Where the assertions go: the system's (screen-saver inhibit with X blanking suspended, logind's
// idle:sleep block) unless a test gives its own. Each hold returns an ID, 0 when it failed.
struct kx_power_backend {
  std::uint32_t (*hold_display)(void* arg) = nullptr;
  void (*release_display)(void* arg, std::uint32_t id) = nullptr;
  std::uint32_t (*hold_system)(void* arg) = nullptr;
  void (*release_system)(void* arg, std::uint32_t id) = nullptr;
  void (*declare_activity)(void* arg) = nullptr;
  void* arg = nullptr;
};

// What the system's backend holds for the display assertion (power_system.cpp).
struct kx_power_system;
struct kx_power_system_deleter {
  void operator()(kx_power_system* system) const;
};

// The power room of the receiver context: the backend chosen at start-up and the assertions it holds.
struct kx_power_context {
  kx_power_backend backend;
  std::unique_ptr<kx_power_system, kx_power_system_deleter> system;  // the backend's arg when the system's
  bool session_connected = false;
  std::uint32_t display_id = 0;
  std::uint32_t system_id = 0;
};

// Releases what the old backend holds and uses the new one from now on.
void kx_receiver_set_power_backend(kx_power_context* power, const kx_power_backend& backend);
// Stores whether a session is connected (declaring user activity when it is) and syncs the assertions.
void kx_receiver_set_session_awake(kx_power_context* power, bool connected);
// Holds both assertions while a session is connected or keep-awake is on, else releases them. A hold that
// fails is tried again at the next sync.
void kx_receiver_sync_power_assertions(kx_power_context* power);
// Clears the connected flag and releases both (quit, shut-down).
void kx_receiver_release_power_assertions(kx_power_context* power);
// Whether each assertion is held (display, system).
bool kx_receiver_display_assertion_held(const kx_power_context* power);
bool kx_receiver_system_assertion_held(const kx_power_context* power);
