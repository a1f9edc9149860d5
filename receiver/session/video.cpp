#include "receiver/session/video.h"

#include "platform/frametrace/frame_trace.h"
#include "receiver/context/context.h"
#include "receiver/decode/decoder.h"
#include "receiver/decode/raw_nv12.h"
#include "receiver/link/packet_types.h"
#include "receiver/log/log.h"
#include "receiver/present/window.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/session/desktop_view.h"

namespace {

// The raw-frame log's kinds are the refusal reasons (1…6); this one follows them.
constexpr int kRawTooLargeLog = 7;

int job_kind(std::uint8_t type) {
  switch (type) {
    case KX_PKT_VIDEO_PARAMETER_SETS: return KX_JOB_PARAM_SETS;
    case KX_PKT_VIDEO_FRAME: return KX_JOB_FRAME;
    case KX_PKT_TILE_DELTA_FRAME: return KX_JOB_TILE_DELTA;
    default: return 0;
  }
}

int draw_picture(kx_window* window, const kx_picture& picture) {
  if (picture.whole) return kx_window_render_frame(window, picture.buffer, picture.full_range);
  thread_local std::vector<kx_video_rect> changed;
  changed.clear();
  for (const kx_picture_rect& r : picture.changed) changed.push_back({r.x, r.y, r.w, r.h});
  return kx_window_render_frame(window, picture.buffer, picture.full_range, &changed);
}

// The status line and receiving mode for a picture that counts as shown.
void mark_picture_shown(kx_receiver_context* ctx, const qv::pixel::PixelBuffer& buffer) {
  ctx->session.picture_shown = true;
  kx_screen_texts_set_status(ctx, "receiver.status.stream_active");
  kx_screen_texts_set_receiving_mode(ctx, buffer.width(), buffer.height());
}

// Draws the picture, or, headless, takes it as shown: there is nothing to draw on, and the session
// keeps the pace it has with a window.
bool show_picture(kx_receiver_context* ctx, const kx_picture& picture) {
  const qv::pixel::PixelBufferRef& buffer = picture.buffer;
  if (buffer == nullptr || buffer->width() <= 0 || buffer->height() <= 0) return false;
  if (kx_desktop_view_keep_picture(ctx, buffer, picture.full_range)) {
    mark_picture_shown(ctx, *buffer);
    return false;
  }
  qv::frametrace::mark("presenting", 0);
  if (ctx->present.window != nullptr && draw_picture(ctx->present.window, picture) != 0) return false;
  qv::frametrace::mark("presented", 0);
  mark_picture_shown(ctx, *buffer);
  ++ctx->frame_rate.presented;
  return true;
}

bool larger_than_panel(kx_receiver_context* ctx, const qv::pixel::PixelBuffer& buffer) {
  const kx_decode_context& d = ctx->decode;
  const bool larger = d.max_width != 0 && (std::uint32_t(buffer.width()) > d.max_width ||
                                           std::uint32_t(buffer.height()) > d.max_height);
  if (larger && kx_log_once_first(&ctx->decode.raw_log, kRawTooLargeLog)) {
    kx_log_error(KX_LOG_DEC, "raw NV12 frame dropped: %dx%d is larger than the panel (%ux%u)", buffer.width(),
                 buffer.height(), d.max_width, d.max_height);
  }
  return larger;
}

}  // namespace

int kx_video_open(kx_receiver_context* ctx) {
  ctx->decode.worker = kx_decode_worker_create();
  if (ctx->decode.worker == nullptr) {
    kx_log_bare(qv::log::Level::error, KX_LOG_MAIN, "kx_decode_worker_create failed");
    return -1;
  }
  kx_profile_capabilities& caps = ctx->profile.capabilities;
  caps.hevc_decode = kx_decode_worker_hevc_hardware(ctx->decode.worker) != 0;
  caps.hevc_software_decode = kx_decoder_supports_hevc_softwaredecode() != 0;
  caps.raw_nv12 = true;
  return 0;
}

void kx_video_close(kx_receiver_context* ctx) {
  if (ctx->decode.worker != nullptr) kx_decode_worker_destroy(ctx->decode.worker);
  ctx->decode = kx_decode_context{};
}

void kx_video_set_limit(kx_receiver_context* ctx, std::uint32_t max_width, std::uint32_t max_height) {
  ctx->decode.max_width = max_width;
  ctx->decode.max_height = max_height;
  kx_decode_worker_set_limit(ctx->decode.worker, max_width, max_height);
}

void kx_video_submit(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len) {
  ctx->session.hello_received = true;
  // A full ring drops the job; the read pass stops reading while jobs wait, so that is rare.
  kx_decode_worker_submit(ctx->decode.worker, job_kind(type), payload, len);
}

void kx_video_show_raw_nv12(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len) {
  ctx->session.hello_received = true;
  if (ctx->desktop.shown) return;
  kx_picture picture;
  // The planes stay in the decryption buffer, which the next packet reuses: the picture is drawn (the
  // presenter copies it) and dropped here, so nothing reads the buffer later.
  if (kx_raw_nv12_wrap(payload, len, [] {}, &ctx->decode.raw_log, &picture) != 0) return;
  if (larger_than_panel(ctx, *picture.buffer)) return;
  show_picture(ctx, picture);
}

bool kx_video_present_latest(kx_receiver_context* ctx) {
  kx_picture picture;
  std::uint64_t decoded = 0, skipped = 0;
  const int taken = kx_decode_worker_take_latest(ctx->decode.worker, &picture, &decoded, &skipped);
  ctx->frame_rate.decoded += decoded;
  ctx->frame_rate.skipped += skipped;
  return taken == 0 && show_picture(ctx, picture);
}

void kx_video_reset(kx_receiver_context* ctx) {
  kx_decode_worker_reset(ctx->decode.worker);
  kx_log_once_clear(&ctx->decode.raw_log);
}
