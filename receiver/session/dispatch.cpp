#include "receiver/session/dispatch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/frametrace/frame_trace.h"
#include "receiver/context/context.h"
#include "receiver/link/connection_log.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/secure/sec_session.h"
#include "receiver/session/advertising.h"
#include "receiver/session/clipboard.h"
#include "receiver/session/connection.h"
#include "receiver/session/cursor_packets.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/display_profile.h"
#include "receiver/session/display_tweaks.h"
#include "receiver/session/input_bridge.h"
#include "receiver/session/media.h"
#include "receiver/session/video.h"
#include "receiver/wire/json_read.h"
#include "receiver/wire/json_write.h"
#include "receiver/wire/log_text.h"

namespace {

// Field sizes of the sender's records, in bytes of text.
constexpr std::size_t kSenderNameMax = 127;
constexpr std::size_t kUiLanguageMax = 15;
constexpr std::size_t kCaptureFieldMax = 63;
constexpr std::size_t kTeardownReasonMax = 63;
constexpr std::size_t kShortFieldMax = 31;

struct teardown_reason {
  const char* reason;
  int code;
};

constexpr teardown_reason kTeardownReasons[] = {
    {"sender_user_stop", 1},
    {"sender_picture_change", 2},
    {"sender_quit", 3},
    {"sender_screen_recording_permission", 4},
    {"sender_capture_failed", 5},
    {"sender_no_frames", 6},
};

void reject(kx_receiver_context* ctx, const char* reason) {
  const std::size_t reason_len = std::strlen(reason);
  if (ctx->link.client_fd >= 0 && reason_len >= 1 && reason_len <= KX_REJECT_REASON_MAX) {
    kx_json_writer w;
    kx_json_write_string(&w, "reason", reason);
    const std::string& text = kx_json_write_finish(&w);
    kx_connection_send_raw(ctx, KX_PKT_SECURE_REJECT, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  ctx->link.closing = true;
}

void session_established(kx_receiver_context* ctx) {
  kx_framing_set_max_pkt_len(&ctx->link.parser, KX_FRAME_MAX_LEN);
  kx_framing_set_probe_allowance(&ctx->link.parser, 0);
}

void handle_confirm(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  bool trust_saved = false;
  const char* reason = nullptr;
  const int rc = kx_sec_handshake_confirm(&ctx->sec.session, &ctx->sec.store, payload, len, kx_context_now(ctx),
                                          &trust_saved, &reason);
  if (rc == KX_SEC_PAIRED_DONE) {
    session_established(ctx);
    if (trust_saved) {
      kx_log_notice(KX_LOG_SEC, "PIN pairing succeeded; peer trusted and encrypted channel active");
    } else {
      kx_log_error(KX_LOG_SEC, "PIN pairing holds for this session only: the trust list could not be saved");
    }
    kx_screen_texts_set_trust_warning(ctx, !trust_saved);
    kx_screen_texts_set_identity_notice(ctx, false);
    kx_advertising_pairing_succeeded(ctx);
    kx_display_profile_send(ctx);
    return;
  }
  kx_log_error(KX_LOG_SEC, "PIN confirm rejected: %s (code=%d)", reason, rc);
  kx_advertising_handshake_failed(ctx, rc);
  reject(ctx, reason);
}

void handle_reply(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  std::uint8_t challenge[KX_SEC_CHALLENGE_PIN_BYTES];
  std::size_t challenge_len = 0;
  const char* reason = nullptr;
  const int rc = kx_sec_handshake_reply(&ctx->sec.session, &ctx->sec.store, payload, len, kx_context_now(ctx),
                                        challenge, sizeof challenge, &challenge_len, &reason);
  if (rc == KX_SEC_PAIRED_DONE) {
    session_established(ctx);
    kx_log_notice(KX_LOG_SEC, "paired peer authenticated (1-RTT Noise-KK)");
    kx_connection_send_raw(ctx, KX_PKT_SECURE_CHALLENGE, challenge, challenge_len);
    kx_display_profile_send(ctx);
    return;
  }
  if (rc == KX_SEC_PIN_CHALLENGE) {
    kx_connection_send_raw(ctx, KX_PKT_SECURE_CHALLENGE, challenge, challenge_len);
    return;
  }
  kx_log_error(KX_LOG_SEC, "auth rejected: %s (code=%d)", reason, rc);
  kx_advertising_handshake_failed(ctx, rc);
  reject(ctx, reason);
}

// The envelope's little-endian sequence number, which the sender's trace names too.
std::int64_t trace_seq(const std::uint8_t* payload) {
  std::uint64_t seq = 0;
  for (int i = 7; i >= 0; --i) seq = seq << 8 | payload[i];
  return static_cast<std::int64_t>(seq);
}

void handle_envelope(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  if (ctx->sec.session.state != KX_SEC_ESTABLISHED || len < KX_SEC_ENVELOPE_MIN_PAYLOAD) {
    kx_log_error(KX_LOG_SEC, "unexpected or malformed encrypted frame; closing");
    ctx->link.closing = true;
    return;
  }
  std::uint8_t inner_type = 0;
  std::size_t inner_len = 0;
  const bool traced = qv::frametrace::enabled();
  if (traced) qv::frametrace::mark("received", trace_seq(payload));
  if (kx_connection_open_envelope(ctx, payload, len, &inner_type, &inner_len) != 0) return;
  if (traced) qv::frametrace::mark("opened", trace_seq(payload), inner_type);
  kx_dispatch_app_packet(inner_type, ctx->sec.decrypt_buf.data(), inner_len, ctx);
}

bool is_json_record(std::uint8_t type) {
  switch (type) {
    case KX_PKT_SESSION_HELLO:
    case KX_PKT_SESSION_ACK:
    case KX_PKT_UI_LANGUAGE:
    case KX_PKT_CURSOR_STATE:
    case KX_PKT_TEARDOWN:
    case KX_PKT_INPUT_CONTROL_MODE:
    case KX_PKT_CLIPBOARD:
    case KX_PKT_VOLUME:
    case KX_PKT_MIC_CONTROL:
    case KX_PKT_CAMERA_CONTROL:
    case KX_PKT_BRIGHTNESS:
    case KX_PKT_DISPLAY_TWEAKS:
    case KX_PKT_SENDER_NOTICE: return true;
    default: return false;
  }
}

void handle_session_hello(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_SESSION_HELLO, payload, len, obj)) return;
  const std::string name = kx_json_read_string_or(obj, "senderName", kSenderNameMax, "");
  kx_screen_texts_set_sender_name(ctx, name.c_str());
  const std::string language = kx_json_read_string_or(obj, "uiLanguage", kUiLanguageMax, "");
  if (!language.empty()) kx_screen_texts_adopt_sender_language(ctx, language.c_str());

  const std::int64_t width = kx_json_read_int_or(obj, "captureWidth", 0);
  const std::int64_t height = kx_json_read_int_or(obj, "captureHeight", 0);
  if (width > 0 && height > 0) {
    const auto field = [&obj](const char* key) { return kx_json_read_string_or(obj, key, kCaptureFieldMax, ""); };
    kx_screen_texts_set_requested_mode(ctx, width, height, field("captureSource").c_str(),
                                       field("capturePreset").c_str(), field("codec").c_str());
  }
  ctx->session.hello_received = true;
  ctx->session.notice_code = KX_NOTICE_NONE;
  kx_screen_texts_rebuild_notice(ctx);
  kx_desktop_view_session_began(ctx);
  kx_advertising_session_began(ctx);
  kx_log_notice(KX_LOG_MAIN, "hello from sender");
  kx_screen_texts_set_status(ctx, "receiver.status.sender_connected_profile_sent");
}

void handle_session_ack(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  ctx->session.hello_received = true;
  kx_advertising_session_began(ctx);
  const std::string ack = kx_log_text({reinterpret_cast<const char*>(payload), len});
  kx_log_notice(KX_LOG_MAIN, "sender session ack: %s", ack.c_str());
  kx_screen_texts_set_status(ctx, "receiver.status.session_accepted_waiting_frames");
}

void handle_ui_language(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_UI_LANGUAGE, payload, len, obj)) return;
  const std::string language = kx_json_read_string_or(obj, "uiLanguage", kUiLanguageMax, "");
  if (!language.empty()) kx_screen_texts_adopt_sender_language(ctx, language.c_str());
  if (ctx->link.client_fd < 0 || !ctx->session.picture_shown) kx_screen_texts_refresh_idle_texts(ctx);
}

void handle_teardown(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  kx_connection_log_event("sender_teardown", 0);
  nlohmann::json obj;
  const bool parsed = kx_json_read_record(KX_PKT_TEARDOWN, payload, len, obj);
  std::string reason;
  const bool has_reason = parsed && kx_json_read_string(obj, "reason", kTeardownReasonMax, reason);
  ctx->session.notice_code = kx_dispatch_teardown_notice_code(reason.c_str());
  kx_log_notice(KX_LOG_MAIN, "teardown requested by sender reason=%s",
               has_reason ? kx_log_text(reason).c_str() : "?");
  kx_screen_texts_set_status(ctx, "receiver.status.session_closed_by_sender");
  ctx->link.closing = true;
}

void handle_input_control_mode(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_INPUT_CONTROL_MODE, payload, len, obj)) return;
  const std::string mode = kx_json_read_string_or(obj, "mode", kShortFieldMax, KX_INPUT_MODE_OFF);
  std::snprintf(ctx->session.input_mode, sizeof ctx->session.input_mode, "%s", mode.c_str());
  kx_input_bridge_mode_changed(ctx);
}

void handle_clipboard(kx_receiver_context*, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  std::string text;
  if (!kx_json_read_record(KX_PKT_CLIPBOARD, payload, len, obj) ||
      !kx_json_read_string(obj, "text", KX_CLIPBOARD_MAX_BYTES, text))
    return;
  text.resize(kx_clipboard_cap(text).size());
  kx_clipboard_write(text.c_str());
}

void handle_sender_notice(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_SENDER_NOTICE, payload, len, obj)) return;
  std::string kind;
  const bool has_kind = kx_json_read_string(obj, "kind", kShortFieldMax, kind);
  if (kind == "sleeping") {
    ctx->session.last_sleep_notice_ms = kx_context_now(ctx);
    kx_connection_log_event("sender_sleeping", 0);
  }
  kx_log_notice(KX_LOG_MAIN, "sender notice kind=%s", has_kind ? kx_log_text(kind).c_str() : "?");
}

}  // namespace

int kx_dispatch_teardown_notice_code(const char* reason) {
  for (const auto& entry : kTeardownReasons) {
    if (std::strcmp(entry.reason, reason) == 0) return entry.code;
  }
  return KX_NOTICE_NONE;
}

void kx_dispatch_packet(std::uint8_t type, std::uint8_t* payload, std::size_t len, void* user, kx_parser*) {
  auto* ctx = static_cast<kx_receiver_context*>(user);
  const bool established = ctx->sec.session.state == KX_SEC_ESTABLISHED;
  if (!kx_packet_type_known(type)) return;  // skipped whole, at any time
  if (type == KX_PKT_LINK_PROBE && !established) return;  // path-probe filler
  switch (type) {
    case KX_PKT_PAIRING_CONFIRM: handle_confirm(ctx, payload, len); return;
    case KX_PKT_ENVELOPE: handle_envelope(ctx, payload, len); return;
    case KX_PKT_SECURE_REPLY:
      kx_connection_announce(ctx);
      handle_reply(ctx, payload, len);
      return;
    default:
      kx_log_error(KX_LOG_SEC, "rejected unencrypted packet type=0x%02x; closing", type);
      reject(ctx, KX_SEC_REASON_ENCRYPTION_REQUIRED);
  }
}

void kx_dispatch_app_packet(std::uint8_t type, const std::uint8_t* payload, std::size_t len, kx_receiver_context* ctx) {
  if (is_json_record(type) && len > KX_JSON_MAX_RECORD_BYTES) {
    kx_log_error(KX_LOG_MAIN, "dropped pkt type=0x%02x: a JSON record of %zu bytes is over %zu", type, len,
                 KX_JSON_MAX_RECORD_BYTES);
    return;
  }
  switch (type) {
    case KX_PKT_SESSION_HELLO: handle_session_hello(ctx, payload, len); break;
    case KX_PKT_SESSION_ACK: handle_session_ack(ctx, payload, len); break;
    case KX_PKT_UI_LANGUAGE: handle_ui_language(ctx, payload, len); break;
    case KX_PKT_VIDEO_PARAMETER_SETS:
    case KX_PKT_VIDEO_FRAME:
    case KX_PKT_TILE_DELTA_FRAME: kx_video_submit(ctx, type, payload, len); break;
    case KX_PKT_RAW_NV12_FRAME: kx_video_show_raw_nv12(ctx, payload, len); break;
    case KX_PKT_SYSTEM_AUDIO: kx_media_on_system_audio(ctx, payload, len); break;
    case KX_PKT_VOLUME: kx_media_on_volume(ctx, payload, len); break;
    case KX_PKT_HEARTBEAT: kx_connection_send_sealed(ctx, KX_PKT_HEARTBEAT, payload, len); break;
    case KX_PKT_TEARDOWN: handle_teardown(ctx, payload, len); break;
    case KX_PKT_CURSOR_STATE: kx_cursor_packets_state(ctx, payload, len); break;
    case KX_PKT_CURSOR_IMAGE: kx_cursor_packets_image(ctx, payload, len); break;
    case KX_PKT_INPUT_EVENT: kx_input_bridge_inject(ctx, payload, len); break;
    case KX_PKT_INPUT_CONTROL_MODE: handle_input_control_mode(ctx, payload, len); break;
    case KX_PKT_BRIGHTNESS: kx_display_tweaks_on_brightness(ctx, payload, len); break;
    case KX_PKT_DISPLAY_TWEAKS: kx_display_tweaks_on_tweaks(ctx, payload, len); break;
    case KX_PKT_CLIPBOARD: handle_clipboard(ctx, payload, len); break;
    case KX_PKT_MIC_CONTROL: kx_media_on_mic_control(ctx, payload, len); break;
    case KX_PKT_CAMERA_CONTROL: kx_media_on_camera_control(ctx, payload, len); break;
    case KX_PKT_SENDER_NOTICE: handle_sender_notice(ctx, payload, len); break;
    case KX_PKT_RECEIVER_VIEW: kx_desktop_view_handle_packet(ctx, payload, len); break;
    case KX_PKT_LINK_PROBE: break;
    default: kx_log_notice(KX_LOG_MAIN, "unknown pkt type=0x%02x", type);
  }
}
