#include "receiver/session/display_tweaks.h"

#include <nlohmann/json.hpp>

#include "receiver/brightness/brightness.h"
#include "receiver/context/context.h"
#include "receiver/link/packet_types.h"
#include "receiver/session/connection.h"
#include "receiver/wire/json_read.h"
#include "receiver/wire/json_write.h"

void kx_display_tweaks_open(kx_receiver_context* ctx) {
  kx_backlight_logind_use(&ctx->brightness);
  kx_gamma_randr_use(&ctx->brightness);
}

void kx_display_tweaks_on_brightness(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_BRIGHTNESS, payload, len, obj)) return;
  kx_brightness_set(&ctx->brightness, kx_json_read_real_or(obj, "level", 1.0));
}

void kx_display_tweaks_on_tweaks(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_DISPLAY_TWEAKS, payload, len, obj)) return;
  bool on = false;
  if (kx_json_read_bool(obj, "nightShift", on)) kx_brightness_night_shift_set(&ctx->brightness, on);
  if (kx_json_read_bool(obj, "trueTone", on)) kx_brightness_true_tone_set(&ctx->brightness, on);
}

void kx_display_tweaks_poll(kx_receiver_context* ctx, std::uint64_t now) {
  kx_brightness_context& b = ctx->brightness;
  if (ctx->link.client_fd < 0 || ctx->sec.session.state != KX_SEC_ESTABLISHED) return;
  if (b.sent_night_shift >= 0 && now >= b.last_tweaks_poll_ms && now - b.last_tweaks_poll_ms < KX_TWEAKS_POLL_MS)
    return;
  b.last_tweaks_poll_ms = now;
  const int night_shift = kx_brightness_night_shift_supported(&b) && kx_brightness_night_shift_enabled(&b) ? 1 : 0;
  const int true_tone = kx_brightness_true_tone_supported(&b) && kx_brightness_true_tone_enabled(&b) ? 1 : 0;
  if (night_shift == b.sent_night_shift && true_tone == b.sent_true_tone) return;
  kx_json_writer w;
  kx_json_write_bool(&w, "nightShift", night_shift != 0);
  kx_json_write_bool(&w, "trueTone", true_tone != 0);
  const std::string& text = kx_json_write_finish(&w);
  if (kx_connection_send_sealed(ctx, KX_PKT_DISPLAY_TWEAKS, reinterpret_cast<const std::uint8_t*>(text.data()),
                              text.size()) != 0)
    return;
  b.sent_night_shift = night_shift;
  b.sent_true_tone = true_tone;
}

void kx_display_tweaks_session_ended(kx_receiver_context* ctx) {
  ctx->brightness.sent_night_shift = -1;
  ctx->brightness.sent_true_tone = -1;
}

void kx_display_tweaks_close(kx_receiver_context* ctx) { kx_brightness_restore_gamma(&ctx->brightness); }
