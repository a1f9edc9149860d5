#include "receiver/session/media.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "receiver/audio/mic.h"
#include "receiver/audio/playback.h"
#include "receiver/audio/volume.h"
#include "receiver/camera/camera.h"
#include "receiver/context/context.h"
#include "receiver/desktop/view_message.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/menu/privacy_prefs.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/connection.h"
#include "receiver/wire/json_read.h"

namespace {

bool may_send(const kx_receiver_context* ctx) { return ctx->link.client_fd >= 0 && !ctx->link.closing; }

void send_mic_chunks(kx_receiver_context* ctx) {
  std::uint8_t chunk[KX_MIC_CHUNK_BYTES];
  for (int i = 0; i < KX_RELAY_PACKETS_PER_PASS && may_send(ctx); ++i) {
    if (ctx->link.tx.held > KX_MIC_SEND_BACKLOG_MAX) return;
    const std::size_t n = kx_mic_capture_drain(ctx->audio.mic, chunk, sizeof chunk);
    if (n == 0) return;
    kx_connection_send_sealed(ctx, KX_PKT_MIC_PCM, chunk, n);
  }
}

// Parameter sets always go out; a frame only within the backlog limit, else it is dropped and the next
// picture becomes a key frame, so the sender's decoder recovers at once.
void send_camera_packets(kx_receiver_context* ctx) {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < KX_RELAY_PACKETS_PER_PASS && may_send(ctx); ++i) {
    if (kx_camera_capture_pop(ctx->camera.capture, &type, &bytes) == 0) return;
    if (type == KX_PKT_CAMERA_FRAME && ctx->link.tx.held > KX_CAMERA_SEND_BACKLOG_MAX) {
      kx_camera_capture_request_key_frame(ctx->camera.capture);
      continue;
    }
    kx_connection_send_sealed(ctx, type, bytes.data(), bytes.size());
  }
}

// What both relays do with a control request: an "active" one the user allows may start the relay (while the
// user has not decided on the device, the own desktop shows first so the system's prompt can be answered);
// any other stops it.
struct relay_control {
  kx_log_tag log_tag;
  void (*stop)(kx_receiver_context* ctx);
  qv::privacy::MediaKind kind;
  int own_desktop_reason;
};

bool relay_may_start(kx_receiver_context* ctx, const nlohmann::json& request, const relay_control& relay) {
  if (!kx_json_read_bool_or(request, "active", false)) {
    relay.stop(ctx);
    return false;
  }
  if (!kx_privacy_prefs_allow_camera_mic()) {
    kx_log_notice(relay.log_tag, "request denied: AllowMacCameraMicrophone is off on Receiver");
    relay.stop(ctx);
    return false;
  }
  const qv::privacy::MediaAccess* media = ctx->desktop.media;
  if (media != nullptr && media->authorization(relay.kind) == qv::privacy::MediaAuthorization::undetermined)
    kx_desktop_view_show_for_prompt(ctx, relay.own_desktop_reason);
  return true;
}

void stop_mic(kx_receiver_context* ctx) { kx_mic_capture_stop(ctx->audio.mic); }
void stop_camera(kx_receiver_context* ctx) { kx_camera_capture_stop(ctx->camera.capture); }

constexpr relay_control kMicRelay{KX_LOG_MIC, stop_mic, qv::privacy::MediaKind::microphone,
                                  KX_OWN_DESKTOP_REASON_MICROPHONE};
constexpr relay_control kCameraRelay{KX_LOG_CAM, stop_camera, qv::privacy::MediaKind::camera,
                                     KX_OWN_DESKTOP_REASON_CAMERA};

}  // namespace

void kx_media_on_system_audio(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  kx_playback_submit(&ctx->audio, payload, len, kx_context_now(ctx));
}

void kx_media_on_volume(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_VOLUME, payload, len, obj)) return;
  kx_volume_set(&ctx->audio, kx_json_read_real_or(obj, "level", 1.0));
}

void kx_media_on_mic_control(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_MIC_CONTROL, payload, len, obj)) return;
  if (relay_may_start(ctx, obj, kMicRelay)) kx_mic_capture_start(ctx->audio.mic, kx_json_read_bool_or(obj, "aec", false));
}

void kx_media_on_camera_control(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  nlohmann::json obj;
  if (!kx_json_read_record(KX_PKT_CAMERA_CONTROL, payload, len, obj)) return;
  if (!relay_may_start(ctx, obj, kCameraRelay)) return;
  kx_camera_capture_start(ctx->camera.capture, kx_json_read_int_or(obj, "width", 1280),
                          kx_json_read_int_or(obj, "height", 720), kx_json_read_int_or(obj, "fps", 30));
}

void kx_media_send_relays(kx_receiver_context* ctx) {
  if (!may_send(ctx)) return;
  if (kx_mic_capture_is_active(ctx->audio.mic)) send_mic_chunks(ctx);
  if (kx_camera_capture_is_active(ctx->camera.capture)) send_camera_packets(ctx);
}

bool kx_media_relays_active(const kx_receiver_context* ctx) {
  return kx_mic_capture_is_active(ctx->audio.mic) || kx_camera_capture_is_active(ctx->camera.capture);
}

void kx_media_stop_relays(kx_receiver_context* ctx) {
  stop_mic(ctx);
  stop_camera(ctx);
}

void kx_media_session_ended(kx_receiver_context* ctx) {
  kx_playback_close(&ctx->audio);
  kx_media_stop_relays(ctx);
}

void kx_media_close(kx_receiver_context* ctx) {
  kx_media_session_ended(ctx);
  kx_mic_capture_settle(ctx->audio.mic);
  kx_camera_capture_settle(ctx->camera.capture);
}
