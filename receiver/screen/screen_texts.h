#pragma once
// The texts the status screen shows, kept in the context and rebuilt from the language tables.

#include <cstddef>
#include <cstdint>

#include "receiver/context/screen_state.h"

struct kx_receiver_context;


// The status text from a language-table key.
void kx_screen_texts_set_status(kx_receiver_context* ctx, const char* key);
// The sender line from the session hello; an empty name shows "receiver.status.sender_connected".
void kx_screen_texts_set_sender_name(kx_receiver_context* ctx, const char* name);
// The mode line for the capture the sender announced.
void kx_screen_texts_set_requested_mode(kx_receiver_context* ctx, std::int64_t width, std::int64_t height,
                                        const char* source, const char* preset, const char* codec);
// The mode line while a stream of width x height pixels is shown.
void kx_screen_texts_set_receiving_mode(kx_receiver_context* ctx, int width, int height);
// Keeps the sender's interface language; it becomes the runtime language while the preference is "auto".
void kx_screen_texts_adopt_sender_language(kx_receiver_context* ctx, const char* code);
// The two notice lines of the context's notice code.
void kx_screen_texts_rebuild_notice(kx_receiver_context* ctx);
// Shows (or clears) the warning that the last pairing could not be saved.
void kx_screen_texts_set_trust_warning(kx_receiver_context* ctx, bool shown);
// Shows (or clears) the notice that the identity key was replaced, so senders paired before need the PIN.
void kx_screen_texts_set_identity_notice(kx_receiver_context* ctx, bool shown);
// The status screen's two notice lines: the session's notice, else the trust warning and the identity
// notice, in that order; empty strings for lines with nothing to say.
void kx_screen_texts_notice(const kx_receiver_context* ctx, const char** line1, const char** line2);

// The pairing-paused line from the PIN lockout: the time left as "m:ss", or empty when none runs.
void kx_screen_texts_refresh_pairing_pause(kx_receiver_context* ctx, std::uint64_t now_ms);

// The status screen's status line: the status text, then, with no client, the pairing pause while a PIN
// lockout runs, else "  ·  PIN 123 456" when a PIN exists.
void kx_screen_texts_status_line(const kx_receiver_context* ctx, char* out, std::size_t size);

// The idle mode line from the window's display.
void kx_screen_texts_rebuild_idle_mode(kx_receiver_context* ctx);
// The panel line: "W x H px (name)" from the window's display, else "receiver.panel.default".
void kx_screen_texts_rebuild_panel(kx_receiver_context* ctx);
// The host label and the address label key from the context's addresses.
void kx_screen_texts_rebuild_host(kx_receiver_context* ctx);

// The idle texts: status, waiting line, idle mode line, host label and notice lines.
void kx_screen_texts_refresh_idle_texts(kx_receiver_context* ctx);
// Runtime language from the preference (or, for "auto", the sender's language), the language line, then
// the idle texts.
void kx_screen_texts_apply_language_preference(kx_receiver_context* ctx);
// "name (address)", the name alone, the address alone, or the "not detected" text.
void kx_screen_texts_display_host(char* out, std::size_t size, const char* address, bool address_known);
// The language-table text naming a language code (English for an unknown code).
const char* kx_screen_texts_language_display_name(const char* code);
