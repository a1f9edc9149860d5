#include "receiver/session/cursor_packets.h"

#include <cstdint>
#include <cstdio>

#include "receiver/context/context.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/present/cursor_png.h"
#include "receiver/present/window.h"
#include "receiver/wire/big_endian.h"
#include "receiver/wire/json_read.h"

namespace {

constexpr float kHundredths = 100.0f;

// A field outside the int range reads as absent.
int read_int(const nlohmann::json& obj, const char* key) {
  const std::int64_t v = kx_json_read_int_or(obj, key, 0);
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int>(v);
}

int read_bool(const nlohmann::json& obj, const char* key) { return kx_json_read_bool_or(obj, key, false) ? 1 : 0; }

// A broken image is logged once per session.
void refuse_image(kx_receiver_context* ctx, const char* why) {
  if (ctx->session.bad_cursor_image_logged) return;
  ctx->session.bad_cursor_image_logged = true;
  kx_log_error(KX_LOG_MAIN, "cursor image ignored: %s", why);
}

}  // namespace

void kx_cursor_packets_state(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  if (ctx->present.window == nullptr) return;
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_CURSOR_STATE, payload, len, obj)) return;
  kx_window_set_cursor(ctx->present.window, read_int(obj, "x"), read_int(obj, "y"), read_int(obj, "width"),
                     read_int(obj, "height"), read_bool(obj, "visible"), read_int(obj, "type"),
                     read_bool(obj, "large"));
}

void kx_cursor_packets_image(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  if (ctx->present.window == nullptr) return;
  if (len < KX_CURSOR_IMAGE_HEADER_BYTES) {
    refuse_image(ctx, "short header");
    return;
  }
  const std::uint32_t png_len = kx_big_endian_read32(payload + 20);
  if (png_len < 1 || png_len > KX_CURSOR_PNG_MAX_BYTES || png_len > len - KX_CURSOR_IMAGE_HEADER_BYTES) {
    refuse_image(ctx, "PNG length outside the payload or its limit");
    return;
  }
  const auto hundredths = [payload](std::size_t at) {
    return static_cast<float>(kx_big_endian_read32(payload + at)) / kHundredths;
  };
  const int rc = kx_window_set_cursor_image(ctx->present.window, kx_big_endian_read32(payload),
                                          payload + KX_CURSOR_IMAGE_HEADER_BYTES, png_len, hundredths(4),
                                          hundredths(8), hundredths(12), hundredths(16));
  if (rc != 0) refuse_image(ctx, "size or PNG refused");
}
