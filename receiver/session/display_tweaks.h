#pragma once
// The sender's brightness and display-tweak packets, and the receiver's own tweak states reported back
// while the channel is established.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::uint64_t KX_TWEAKS_POLL_MS = 500;

// Start-up: the system's backlights and gamma ramps.
void kx_display_tweaks_open(kx_receiver_context* ctx);
void kx_display_tweaks_on_brightness(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
void kx_display_tweaks_on_tweaks(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
// Every 500 ms with an established channel: sends Night Shift and True Tone when either changed since the
// last report (the first poll of a session always reports).
void kx_display_tweaks_poll(kx_receiver_context* ctx, std::uint64_t now);
// End of a session: the next session is told the states again.
void kx_display_tweaks_session_ended(kx_receiver_context* ctx);
// Shut-down: the gamma ramps found at start are put back.
void kx_display_tweaks_close(kx_receiver_context* ctx);
