#pragma once
// The main loop: one pass serves the window's events, the periodic refresh, the connection, the
// clipboard and the send queue in turn.

#include <csignal>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::uint64_t KX_REFRESH_PERIOD_MS = 1000;
inline constexpr int KX_QUIET_WAIT_MS = 20;

// Acts on the window's action bits other than quit (only while no sender is connected).
void kx_loop_apply_actions(kx_receiver_context* ctx, std::uint32_t actions);
// One pass. False when the user asked to quit. `may_sleep` tells whether the loop may sleep 1 ms.
bool kx_loop_pass(kx_receiver_context* ctx, bool* may_sleep);
// Runs passes until the stop flag is set or the user quits. In a session with no relay or input capture
// (served by polling) it waits between passes, up to KX_QUIET_WAIT_MS, for the session's socket, the
// decode worker or the window's events, so that a still picture costs few wake-ups while anything
// arriving is served at once; otherwise it sleeps 1 ms between passes.
void kx_loop_run(kx_receiver_context* ctx, const volatile std::sig_atomic_t* stop);
