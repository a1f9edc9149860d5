#include "receiver/decode/decoder.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include "receiver/decode/log_once.h"
#include "receiver/decode/nv12_out.h"
#include "receiver/decode/param_sets.h"
#include "receiver/decode/sps_size.h"
#include "receiver/decode/vaapi.h"
#include "receiver/log/log.h"
#include "receiver/wire/big_endian.h"

struct kx_decoder {
  AVBufferRef* hw_device = nullptr;  // chosen once at creation; nullptr means software
  AVCodecContext* ctx = nullptr;     // none until the first valid parameter sets
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  kx_nv12_out* out = nullptr;
  std::vector<std::uint8_t> accepted;  // the last accepted parameter-set message
  kx_decoder_picture_cb cb = nullptr;
  void* user = nullptr;
  std::uint64_t errors = 0;
  std::uint32_t max_width = KX_DECODER_MAX_SIDE;
  std::uint32_t max_height = KX_DECODER_MAX_SIDE;
  bool refused = false;  // the last parameter sets were refused: their access units go unlogged
  kx_log_once logged;
};

namespace {

enum {
  LOG_CODEC_MARKER,
  LOG_SET_COUNT,
  LOG_SET_LENGTH,
  LOG_SET_KIND,
  LOG_OPEN,
  LOG_NO_DECODER,
  LOG_AU_LENGTH,
  LOG_DECODE,
  LOG_TRANSFER,
  LOG_OUTPUT,
  LOG_TOO_LARGE,
};

constexpr std::size_t kLengthBytes = 4;
constexpr std::uint32_t kCodedBlock = 64;

const char* error_text(int error, char* text, std::size_t size) {
  av_strerror(error, text, size);
  return text;
}

void log_param_sets(kx_decoder* dec, int reason, const std::uint8_t* msg) {
  switch (reason) {
    case KX_PARAM_SETS_BAD_CODEC:
      if (kx_log_once_first(&dec->logged, LOG_CODEC_MARKER))
        kx_log_error(KX_LOG_DEC, "unsupported codec marker %u", msg[0]);
      break;
    case KX_PARAM_SETS_BAD_COUNT:
      if (kx_log_once_first(&dec->logged, LOG_SET_COUNT))
        kx_log_error(KX_LOG_DEC, "invalid param set count %d", msg[1]);
      break;
    case KX_PARAM_SETS_BAD_KIND:
      if (kx_log_once_first(&dec->logged, LOG_SET_KIND)) {
        kx_log_error(KX_LOG_DEC, "param sets dropped: not the codec's VPS/SPS/PPS");
      }
      break;
    default:
      if (kx_log_once_first(&dec->logged, LOG_SET_LENGTH)) kx_log_error(KX_LOG_DEC, "param sets dropped: bad length");
  }
}

AVPixelFormat pick_format(AVCodecContext*, const AVPixelFormat* formats) {
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_VAAPI) return *f;
  }
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
    if ((av_pix_fmt_desc_get(*f)->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0) return *f;
  }
  return AV_PIX_FMT_NONE;
}

// A new decoder context for the sets, or nullptr with the libavcodec error in `*error`.
AVCodecContext* open_context(kx_decoder* dec, const kx_param_sets* sets, int* error) {
  const AVCodec* codec = avcodec_find_decoder(sets->codec == KX_CODEC_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  AVCodecContext* ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (ctx == nullptr) {
    *error = AVERROR_DECODER_NOT_FOUND;
    return nullptr;
  }
  const std::vector<std::uint8_t> extradata = kx_param_sets_config_record(sets);
  ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (ctx->extradata == nullptr) {
    avcodec_free_context(&ctx);
    *error = AVERROR(ENOMEM);
    return nullptr;
  }
  std::memcpy(ctx->extradata, extradata.data(), extradata.size());
  ctx->extradata_size = static_cast<int>(extradata.size());
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  ctx->thread_type = FF_THREAD_SLICE;
  ctx->thread_count = 0;
  if (dec->hw_device != nullptr) {
    ctx->hw_device_ctx = av_buffer_ref(dec->hw_device);
    ctx->get_format = pick_format;
  }
  *error = avcodec_open2(ctx, codec, nullptr);
  if (*error < 0) avcodec_free_context(&ctx);
  return ctx;
}

// Every NAL length non-zero and inside the unit, the walk ending exactly at its end.
bool lengths_fit(const std::uint8_t* data, std::size_t len) {
  std::size_t at = 0;
  while (at < len) {
    if (len - at < kLengthBytes) return false;
    const std::uint32_t size = kx_big_endian_read32(data + at);
    at += kLengthBytes;
    if (size == 0 || size > len - at) return false;
    at += size;
  }
  return true;
}

// The coded size rounds the picture up to whole blocks (16 for H.264, up to 64 for HEVC) and crops later.
std::uint32_t coded_bound(std::uint32_t side) { return (side + kCodedBlock - 1) / kCodedBlock * kCodedBlock; }

// Sets whose SPS declares a picture above the limit close the decoder: it is never opened for them.
int check_size(kx_decoder* dec, const kx_param_sets& sets) {
  const int sps = kx_param_sets_sps_index(&sets);
  std::uint32_t width = 0, height = 0;
  if (kx_sps_size(sets.codec, sets.set[sps], sets.size[sps], &width, &height) != 0) return KX_PARAM_SETS_BAD_KIND;
  if (width <= coded_bound(dec->max_width) && height <= coded_bound(dec->max_height)) {
    dec->refused = false;
    return 0;
  }
  if (kx_log_once_first(&dec->logged, LOG_TOO_LARGE)) {
    kx_log_error(KX_LOG_DEC, "stream refused: %ux%u is larger than the panel (%ux%u); its frames are dropped", width,
                 height, dec->max_width, dec->max_height);
  }
  avcodec_free_context(&dec->ctx);
  dec->accepted.clear();
  dec->refused = true;
  return KX_PARAM_SETS_TOO_LARGE;
}

void count_error(kx_decoder* dec, int kind, const char* what, int error) {
  ++dec->errors;
  if (!kx_log_once_first(&dec->logged, kind)) return;
  char text[AV_ERROR_MAX_STRING_SIZE];
  kx_log_error(KX_LOG_DEC, "%s: %s", what, error_text(error, text, sizeof text));
}

// Moves the decoder's frame into a software frame of our own (downloading a VAAPI surface).
AVFrame* take_software_frame(kx_decoder* dec) {
  AVFrame* soft = av_frame_alloc();
  if (soft == nullptr) return nullptr;
  if (dec->frame->format != AV_PIX_FMT_VAAPI) {
    av_frame_move_ref(soft, dec->frame);
    return soft;
  }
  const int error = av_hwframe_transfer_data(soft, dec->frame, 0);
  if (error >= 0) av_frame_copy_props(soft, dec->frame);
  av_frame_unref(dec->frame);
  if (error >= 0) return soft;
  av_frame_free(&soft);
  count_error(dec, LOG_TRANSFER, "VAAPI surface download failed", error);
  return nullptr;
}

int deliver_frames(kx_decoder* dec) {
  for (;;) {
    const int error = avcodec_receive_frame(dec->ctx, dec->frame);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return 0;
    if (error < 0) {
      count_error(dec, LOG_DECODE, "decode error", error);
      return -1;
    }
    AVFrame* soft = take_software_frame(dec);
    if (soft == nullptr) return -1;
    kx_picture picture;
    if (kx_nv12_out_take(dec->out, soft, &picture) != 0) {
      count_error(dec, LOG_OUTPUT, "decoded picture dropped", AVERROR(EINVAL));
      return -1;
    }
    if (dec->cb != nullptr) dec->cb(dec->user, &picture);
  }
}

}  // namespace

kx_decoder* kx_decoder_create() {
  auto* dec = new (std::nothrow) kx_decoder();
  if (dec == nullptr) return nullptr;
  dec->packet = av_packet_alloc();
  dec->frame = av_frame_alloc();
  dec->out = kx_nv12_out_create();
  if (dec->packet == nullptr || dec->frame == nullptr || dec->out == nullptr) {
    kx_decoder_destroy(dec);
    return nullptr;
  }
  dec->hw_device = kx_vaapi_open();
  kx_log_notice(KX_LOG_DEC, dec->hw_device != nullptr ? "VAAPI render node opened: hardware decoding"
                                                      : "no VAAPI render node: software decoding");
  return dec;
}

void kx_decoder_destroy(kx_decoder* dec) {
  if (dec == nullptr) return;
  avcodec_free_context(&dec->ctx);
  av_packet_free(&dec->packet);
  av_frame_free(&dec->frame);
  av_buffer_unref(&dec->hw_device);
  kx_nv12_out_destroy(dec->out);
  delete dec;
}

void kx_decoder_set_pixbuf_cb(kx_decoder* dec, kx_decoder_picture_cb cb, void* user) {
  dec->cb = cb;
  dec->user = user;
}

void kx_decoder_set_limit(kx_decoder* dec, std::uint32_t max_width, std::uint32_t max_height) {
  dec->max_width = max_width;
  dec->max_height = max_height;
}

int kx_decoder_set_param_sets(kx_decoder* dec, const std::uint8_t* msg, std::size_t len) {
  kx_param_sets sets;
  int reason = kx_param_sets_parse(msg, len, &sets);
  if (reason == 0) reason = check_size(dec, sets);
  if (reason != 0) {
    if (reason != KX_PARAM_SETS_TOO_LARGE) log_param_sets(dec, reason, msg);
    return -1;
  }
  if (dec->ctx != nullptr && dec->accepted.size() == len && std::memcmp(dec->accepted.data(), msg, len) == 0) return 0;
  kx_log_notice(KX_LOG_DEC, "param sets changed, opening decoder");
  int error = 0;
  AVCodecContext* ctx = open_context(dec, &sets, &error);
  if (ctx == nullptr) {
    count_error(dec, LOG_OPEN, "decoder open failed", error);
    return -1;
  }
  avcodec_free_context(&dec->ctx);
  dec->ctx = ctx;
  dec->accepted.assign(msg, msg + len);
  dec->errors = 0;
  kx_log_notice(KX_LOG_DEC, "decoder ready: %s (%s)", sets.codec == KX_CODEC_HEVC ? "HEVC" : "H.264",
                dec->hw_device != nullptr ? "hardware" : "software");
  return 0;
}

namespace {

static_assert(KX_DECODER_PADDING >= AV_INPUT_BUFFER_PADDING_SIZE);

int bad_length(kx_decoder* dec) {
  if (kx_log_once_first(&dec->logged, LOG_AU_LENGTH)) kx_log_error(KX_LOG_DEC, "access unit dropped: bad NAL length");
  return -1;
}

// Checks the access unit and sends the packet (which holds it, padded) to the decoder.
int decode(kx_decoder* dec, AVPacket* packet) {
  if (dec->ctx == nullptr) {
    if (!dec->refused && kx_log_once_first(&dec->logged, LOG_NO_DECODER))
      kx_log_error(KX_LOG_DEC, "access unit before any param sets dropped");
    return -1;
  }
  if (packet->size <= static_cast<int>(kLengthBytes) ||
      !lengths_fit(packet->data, static_cast<std::size_t>(packet->size))) {
    return bad_length(dec);
  }
  const int error = avcodec_send_packet(dec->ctx, packet);
  if (error < 0) {
    count_error(dec, LOG_DECODE, "decode error", error);
    return -1;
  }
  return deliver_frames(dec);
}

void free_owned(void*, std::uint8_t* data) { std::free(data); }

}  // namespace

int kx_decoder_feed_frame(kx_decoder* dec, const std::uint8_t* data, std::size_t len) {
  if (len > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return bad_length(dec);
  int error = av_new_packet(dec->packet, static_cast<int>(len));
  if (error < 0) {
    count_error(dec, LOG_DECODE, "decode error", error);
    return -1;
  }
  std::memcpy(dec->packet->data, data, len);
  const int result = decode(dec, dec->packet);
  av_packet_unref(dec->packet);
  return result;
}

int kx_decoder_feed_owned(kx_decoder* dec, std::uint8_t* data, std::size_t len) {
  if (len > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
    std::free(data);
    return bad_length(dec);
  }
  AVBufferRef* buffer = av_buffer_create(data, len + AV_INPUT_BUFFER_PADDING_SIZE, free_owned, nullptr, 0);
  if (buffer == nullptr) {
    std::free(data);
    count_error(dec, LOG_DECODE, "decode error", AVERROR(ENOMEM));
    return -1;
  }
  dec->packet->buf = buffer;
  dec->packet->data = data;
  dec->packet->size = static_cast<int>(len);
  const int result = decode(dec, dec->packet);
  av_packet_unref(dec->packet);
  return result;
}

void kx_decoder_reset(kx_decoder* dec) {
  avcodec_free_context(&dec->ctx);
  dec->accepted.clear();
  dec->errors = 0;
  dec->refused = false;
  kx_nv12_out_release(dec->out);
  kx_log_once_clear(&dec->logged);
}

std::uint64_t kx_decoder_errors(const kx_decoder* dec) { return dec->errors; }

int kx_decoder_supports_hevc_hwdecode(const kx_decoder* dec) { return kx_vaapi_decodes_hevc(dec->hw_device); }

int kx_decoder_supports_hevc_softwaredecode() { return avcodec_find_decoder(AV_CODEC_ID_HEVC) != nullptr ? 1 : 0; }
