#pragma once
// The clipboard through SDL: texts from the sender are written to it; while the receiver drives the
// sender, its own clipboard text is sent back when it changes. Texts are capped at KX_CLIPBOARD_MAX_CHARS
// characters either way, cut on a character boundary.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct kx_receiver_context;

inline constexpr std::uint64_t KX_CLIPBOARD_POLL_MS = 100;
inline constexpr std::size_t KX_CLIPBOARD_MAX_CHARS = 4095;  // Unicode characters, either way
inline constexpr std::size_t KX_CLIPBOARD_MAX_BYTES = KX_CLIPBOARD_MAX_CHARS * 4;  // 4 bytes per character at most

struct kx_clipboard_state {
  char last_text[KX_CLIPBOARD_MAX_BYTES + 1] = {};  // the last text sent to the sender
  std::uint64_t last_poll_ms = 0;
};

// The first KX_CLIPBOARD_MAX_CHARS characters of `text`.
std::string_view kx_clipboard_cap(std::string_view text);
// Replaces the clipboard with the text (an empty text empties it).
void kx_clipboard_write(const char* text);
// The main loop's clipboard step: with a client in the "receiverMaster" input mode, at most every 100 ms,
// sends the clipboard text (app type 0x36) when it differs from the last text sent.
void kx_clipboard_poll(kx_receiver_context* ctx, std::uint64_t now_ms);
