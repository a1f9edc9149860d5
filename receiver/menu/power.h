#pragma once
// Keeping the display and the system awake while a session is connected, or while the user asked for it
// with the keep-awake choice. Main thread only.

#include <cstdint>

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

// Replaces the backend (tests); the system's is used otherwise.
void kx_power_set_backend(const kx_power_backend& backend);
// Stores whether a session is connected (declaring user activity when it is) and syncs the assertions.
void kx_power_set_session_awake(bool connected);
// Holds both assertions while a session is connected or keep-awake is on, else releases them. A hold that
// fails is tried again at the next sync.
void kx_power_sync_assertions();
// Clears the connected flag and releases both (quit, shut-down).
void kx_power_release_assertions();
// Whether each assertion is held (display, system).
bool kx_power_display_assertion_held();
bool kx_power_system_assertion_held();
