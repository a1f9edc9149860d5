#include "platform/codec/encoder_context.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/codec/nv12_conversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

namespace qv::codec {
namespace {

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The first render node that VAAPI opens, or nullptr.
BufferRefPtr openVaapiDevice(std::string* error) {
  std::error_code ignored;
  std::vector<std::string> nodes;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (entry.path().filename().string().starts_with("renderD")) nodes.push_back(entry.path().string());
  }
  std::sort(nodes.begin(), nodes.end());
  *error = "no render node";
  for (const auto& node : nodes) {
    AVBufferRef* device = nullptr;
    const int status = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, node.c_str(), nullptr, 0);
    if (status >= 0) return BufferRefPtr(device);
    *error = node + ": " + averror(status);
  }
  return nullptr;
}

BufferRefPtr vaapiFramePool(AVBufferRef* device, const EncoderSettings& settings, std::string* error) {
  BufferRefPtr frames(av_hwframe_ctx_alloc(device));
  if (!frames) {
    *error = "no VAAPI frame pool";
    return nullptr;
  }
  auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
  pool->format = AV_PIX_FMT_VAAPI;
  pool->sw_format = AV_PIX_FMT_NV12;
  pool->width = settings.width;
  pool->height = settings.height;
  pool->initial_pool_size = 4;
  if (const int status = av_hwframe_ctx_init(frames.get()); status < 0) {
    *error = "VAAPI frame pool: " + averror(status);
    return nullptr;
  }
  return frames;
}

// The quality (0…1) as the finest quantiser rate control may pick on the 0…51 scale of both codecs: a
// still picture stops improving there instead of spending the whole rate.
int finestQuantiser(double quality) {
  constexpr int kCoarsest = 51;
  return static_cast<int>(std::lround((1 - std::clamp(quality, 0.0, 1.0)) * kCoarsest));
}

void setRateAndSpacing(AVCodecContext* context, const EncoderSettings& settings) {
  context->width = settings.width;
  context->height = settings.height;
  context->time_base = AVRational{1, settings.frameRate};
  context->framerate = AVRational{settings.frameRate, 1};
  context->gop_size = keyFrameSpacing(settings);
  context->max_b_frames = 0;
  context->bit_rate = settings.averageBitRate;
  context->qmin = finestQuantiser(settings.quality);
  if (settings.peakBytesPerSecond) {
    // A one-second window: the buffer holds what the peak rate may send in a second.
    context->rc_max_rate = *settings.peakBytesPerSecond * 8;
    context->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(*settings.peakBytesPerSecond * 8, INT32_MAX));
  }
  context->color_primaries = AVCOL_PRI_BT709;
  context->color_trc = AVCOL_TRC_BT709;
  context->colorspace = kNV12ConversionMatrix == ConversionMatrix::bt601VideoRange ? AVCOL_SPC_SMPTE170M
                                                                                    : AVCOL_SPC_BT709;
  context->color_range = AVCOL_RANGE_MPEG;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  context->thread_count = 0;
  context->thread_type = FF_THREAD_SLICE;
}

// x264/x265: zero latency (no lookahead, no frame threads), forced key frames as IDR.
void setSoftwareOptions(AVCodecContext* context, const EncoderSettings& settings) {
  void* options = context->priv_data;
  av_opt_set(options, "preset", settings.prioritizeSpeed ? "ultrafast" : "superfast", 0);
  av_opt_set(options, "tune", "zerolatency", 0);
  av_opt_set_int(options, "forced-idr", 1, 0);
  if (settings.codec == VideoCodec::h264) {
    av_opt_set(options, "profile", "main", 0);
    av_opt_set(options, "x264-params", "sliced-threads=1:bframes=0:rc-lookahead=0:sync-lookahead=0", 0);
    context->pix_fmt = AV_PIX_FMT_NV12;
  } else {
    av_opt_set(options, "x265-params",
               "bframes=0:rc-lookahead=0:frame-threads=1:open-gop=0:repeat-headers=0:info=0:log-level=error", 0);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
  }
}

}  // namespace

const char* encoderName(EncoderKind kind, VideoCodec codec) {
  if (kind == EncoderKind::vaapi) return codec == VideoCodec::h264 ? "h264_vaapi" : "hevc_vaapi";
  return codec == VideoCodec::h264 ? "libx264" : "libx265";
}

void CodecContextDeleter::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
void BufferRefDeleter::operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }

int keyFrameSpacing(const EncoderSettings& settings) {
  const auto byDuration = static_cast<int>(std::lround(settings.keyFrameIntervalSeconds * settings.frameRate));
  int spacing = settings.keyFrameInterval;
  if (byDuration > 0) spacing = spacing > 0 ? std::min(spacing, byDuration) : byDuration;
  return std::max(spacing, 1);
}

std::unique_ptr<OpenedEncoder> openEncoder(EncoderKind kind, const EncoderSettings& settings, std::string* error) {
  const char* name = encoderName(kind, settings.codec);
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    *error = std::string(name) + " is not built in";
    return nullptr;
  }
  auto opened = std::make_unique<OpenedEncoder>();
  opened->kind = kind;
  opened->context.reset(avcodec_alloc_context3(codec));
  if (!opened->context) {
    *error = "out of memory";
    return nullptr;
  }
  AVCodecContext* context = opened->context.get();
  setRateAndSpacing(context, settings);
  if (kind == EncoderKind::vaapi) {
    BufferRefPtr device = openVaapiDevice(error);
    if (!device) return nullptr;
    opened->hardwareFrames = vaapiFramePool(device.get(), settings, error);
    if (!opened->hardwareFrames) return nullptr;
    context->pix_fmt = AV_PIX_FMT_VAAPI;
    context->hw_frames_ctx = av_buffer_ref(opened->hardwareFrames.get());
    context->profile = settings.codec == VideoCodec::h264 ? FF_PROFILE_H264_MAIN : FF_PROFILE_HEVC_MAIN;
    av_opt_set_int(context->priv_data, "async_depth", 1, 0);
  } else {
    setSoftwareOptions(context, settings);
  }
  if (const int status = avcodec_open2(context, codec, nullptr); status < 0) {
    *error = std::string(name) + ": " + averror(status);
    return nullptr;
  }
  return opened;
}

}  // namespace qv::codec
