#pragma once
// The clipboard through SDL: texts from the sender are written to it; while the receiver drives the
// sender, its own clipboard text is sent back when it changes. Texts are capped at KX_CLIPBOARD_MAX_CHARS
// characters either way, cut on a character boundary.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "receiver/context/session_state.h"

struct kx_receiver_context;

inline constexpr std::uint64_t KX_CLIPBOARD_POLL_MS = 100;

// The first KX_CLIPBOARD_MAX_CHARS characters of `text`.
std::string_view kx_clipboard_cap(std::string_view text);
// Replaces the clipboard with the text (an empty text empties it).
void kx_clipboard_write(const char* text);
// The main loop's clipboard step: with a client in the "receiverMaster" input mode, at most every 100 ms,
// sends the clipboard text (app type 0x36) when it differs from the last text sent.
void kx_clipboard_poll(kx_receiver_context* ctx, std::uint64_t now_ms);
// The session ended: the next session sends the clipboard text again.
void kx_clipboard_session_ended(kx_receiver_context* ctx);
