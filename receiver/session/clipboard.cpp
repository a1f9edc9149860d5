#include "receiver/session/clipboard.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "receiver/context/context.h"
#include "receiver/link/packet_types.h"
#include "receiver/session/connection.h"
#include "receiver/wire/json_write.h"
#include "receiver/wire/utf8.h"

std::string_view kx_clipboard_cap(std::string_view text) { return kx_utf8_cut_chars(text, KX_CLIPBOARD_MAX_CHARS); }

void kx_clipboard_write(const char* text) {
  if (SDL_SetClipboardText(text) != 0) std::fprintf(stderr, "[main] clipboard write failed: %s\n", SDL_GetError());
}

void kx_clipboard_poll(kx_receiver_context* ctx, std::uint64_t now_ms) {
  if (ctx->link.client_fd < 0 || std::strcmp(ctx->session.input_mode, KX_INPUT_MODE_RECEIVER_MASTER) != 0) return;
  if (now_ms >= ctx->clipboard.last_poll_ms && now_ms - ctx->clipboard.last_poll_ms < KX_CLIPBOARD_POLL_MS) return;
  ctx->clipboard.last_poll_ms = now_ms;

  char* raw = SDL_GetClipboardText();
  if (raw == nullptr) return;
  const std::string text(kx_clipboard_cap(raw));
  SDL_free(raw);
  if (text == ctx->clipboard.last_text) return;
  std::memcpy(ctx->clipboard.last_text, text.c_str(), text.size() + 1);

  kx_json_writer w;
  kx_json_add_string(&w, "text", text);
  const std::string& json = kx_json_finish(&w);
  kx_connection_send_sealed(ctx, KX_PKT_CLIPBOARD, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
}

void kx_clipboard_session_ended(kx_receiver_context* ctx) { ctx->clipboard.last_text[0] = '\0'; }
