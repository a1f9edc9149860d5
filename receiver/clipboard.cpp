#include "receiver/clipboard.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "receiver/context.h"
#include "receiver/dispatch.h"
#include "receiver/json_write.h"
#include "receiver/packet_types.h"
#include "receiver/utf8.h"

std::string_view kx_clipboard_cap(std::string_view text) { return kx_utf8_cut_chars(text, KX_CLIPBOARD_MAX_CHARS); }

void kx_clipboard_write(const char* text) {
  if (SDL_SetClipboardText(text) != 0) std::fprintf(stderr, "[main] clipboard write failed: %s\n", SDL_GetError());
}

void kx_clipboard_poll(kx_receiver_context* ctx, std::uint64_t now_ms) {
  if (ctx->client_fd < 0 || std::strcmp(ctx->input_mode, KX_INPUT_MODE_RECEIVER_MASTER) != 0) return;
  if (now_ms >= ctx->last_clipboard_poll_ms && now_ms - ctx->last_clipboard_poll_ms < KX_CLIPBOARD_POLL_MS) return;
  ctx->last_clipboard_poll_ms = now_ms;

  char* raw = SDL_GetClipboardText();
  if (raw == nullptr) return;
  const std::string text(kx_clipboard_cap(raw));
  SDL_free(raw);
  if (text == ctx->last_clipboard) return;
  std::memcpy(ctx->last_clipboard, text.c_str(), text.size() + 1);

  kx_json_writer w;
  kx_json_add_string(&w, "text", text);
  const std::string& json = kx_json_finish(&w);
  kx_send_app_packet(ctx, KX_PKT_CLIPBOARD, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
}
