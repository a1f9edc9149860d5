#pragma once
// Input between the receiver and the sender: the capture path while the receiver drives the sender
// ("receiverMaster"), the events sent as app type 0x33, and the sender's events injected otherwise.

#include <cstddef>
#include <cstdint>

#include "receiver/input/input_event.h"

struct kx_receiver_context;
union SDL_Event;

namespace qv::privacy {
class InputAccessProbe;
}

inline constexpr std::uint64_t KX_PERMISSION_POLL_MS = 250;

// Chooses the capture path: off (not "receiverMaster", no sender, or the own desktop shown), the global
// XInput 2 listener, or the window's events.
void kx_input_bridge_refresh(kx_receiver_context* ctx);
// Sends one event (only with a sender in "receiverMaster"); 0, or -1 when not sent.
int kx_input_bridge_send(kx_receiver_context* ctx, const kx_local_input_event& event);
// Reads the listener and sends what it gives, then the window fallback's queue.
void kx_input_bridge_serve(kx_receiver_context* ctx, std::uint64_t now_ms);
// One window event while the window path captures; true when it was taken.
bool kx_input_bridge_window_event(kx_receiver_context* ctx, const SDL_Event& event);
// Whether the status screen must leave keys alone (the relay intercepts them).
bool kx_input_bridge_intercepting(const kx_receiver_context* ctx);
// An input event from the sender (0x33).
void kx_input_bridge_inject(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
// The control mode changed (0x34): held keys released, the relay's state forgotten, the path chosen again.
void kx_input_bridge_mode_changed(kx_receiver_context* ctx);
// Session end: injected keys and buttons released, capture off.
void kx_input_bridge_session_ended(kx_receiver_context* ctx);
// Every 250 ms: the two grants; a change refreshes the path, the profile and the permissions line.
void kx_input_bridge_poll_permissions(kx_receiver_context* ctx, std::uint64_t now_ms);
// The grants through `probe` (polls keep one probe), as `--permission-status` prints them too.
void kx_input_bridge_grants(qv::privacy::InputAccessProbe* probe, int* accessibility, int* input_monitoring);
// Key-ups for the modifiers the sender saw held (Caps Lock stays), as on entering the own desktop.
void kx_input_bridge_release_modifiers(kx_receiver_context* ctx);
