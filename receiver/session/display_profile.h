#pragma once
// Sending the display profile (app type 0x11) and keeping the desktop scaling current.

struct kx_receiver_context;

// Builds the profile from the window's display and sends it sealed; nothing is sent when the display
// cannot be read or the text cannot be built.
void kx_display_profile_send(kx_receiver_context* ctx);
// Re-reads the desktop scaling into the context; true when it changed.
bool kx_display_profile_refresh_scaling(kx_receiver_context* ctx);
