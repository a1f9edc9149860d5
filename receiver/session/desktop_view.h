#pragma once
// The receiver's own desktop during a session: the window unmapped and input relay paused while the user
// works on this machine, the newest picture kept aside, and the sender told which view is shown (0x3D).

#include <cstddef>
#include <cstdint>

#include "platform/pixelbuffer/pixel_buffer.h"

struct kx_receiver_context;
union SDL_Event;

// 1 show, 0 leave, negative toggle. Showing needs a sender whose session began; `reason` is for the log.
void kx_desktop_view_set(kx_receiver_context* ctx, int state, const char* reason);
// Shows the own desktop while a camera (1) or microphone (2) permission prompt waits.
void kx_desktop_view_show_for_prompt(kx_receiver_context* ctx, int reason);
// A toggle request from a key seen by the capture path.
void kx_desktop_view_key_pressed(kx_receiver_context* ctx, const char* source);
// The hot keys and the queued requests; every 250 ms the end of a prompt wait.
void kx_desktop_view_serve(kx_receiver_context* ctx, std::uint64_t now_ms);
// The user minimised (hide) or restored (unhide) the window.
void kx_desktop_view_window_event(kx_receiver_context* ctx, const SDL_Event& event);
// The sender asked for a view (0x3D); answered with the view now shown.
void kx_desktop_view_handle_packet(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
// Session hello: the triggers are armed; a window left unmapped by the last session comes back.
void kx_desktop_view_session_began(kx_receiver_context* ctx);
// Session end: the own desktop is left without telling anyone, the triggers disarmed.
void kx_desktop_view_session_ended(kx_receiver_context* ctx);
// Keeps the newest picture while the own desktop is shown; false when the picture is to be drawn.
bool kx_desktop_view_keep_picture(kx_receiver_context* ctx, const qv::pixel::PixelBufferRef& buffer, int full_range);
