#pragma once
// The window side of the program: opening the display and the status screen (or running headless),
// the window's events turned into action bits, and the status screen or connecting splash drawn while
// no picture streams.

#include <cstdint>

struct kx_receiver_context;
struct kx_profile_screen;
union SDL_Event;

// Starts SDL video. Under a headless video driver ("dummy", "offscreen") nothing more; otherwise opens
// the window with its presenter and the status screen. 0, or -1 after printing why.
int kx_screen_open(kx_receiver_context* ctx, bool fullscreen);
// Releases the status screen and the window and shuts SDL down.
void kx_screen_close(kx_receiver_context* ctx);
// The SDL display index the window is on (0 when headless), or -1.
int kx_screen_display_index(const kx_receiver_context* ctx);
// Reads the display the window is on; false when there is no window or the display cannot be read.
bool kx_screen_probe_display(const kx_receiver_context* ctx, kx_profile_screen* screen);
// Ctrl+Q or the window closed.
bool kx_screen_is_quit(const SDL_Event& e);
// Notes an event that uncovered or resized the window: what it showed is gone.
void kx_screen_note_event(kx_receiver_context* ctx, const SDL_Event& e);
// The status screen's keys and clicks: the action bits (KX_ACTION_*) the event gives. `intercepting`:
// the input capture takes the keys.
std::uint32_t kx_screen_handle_input(kx_receiver_context* ctx, const SDL_Event& e, bool intercepting);
// Without a client or before the session hello: the status screen, presented again only when its
// content changed. With the session hello and no picture yet: the connecting splash.
void kx_screen_draw(kx_receiver_context* ctx);
// Session end: the display leaves the video state, forgets the custom cursor and hides the cursor.
void kx_screen_session_ended(kx_receiver_context* ctx);
