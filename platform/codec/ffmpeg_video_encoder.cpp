#include "platform/codec/ffmpeg_video_encoder.h"

#include <libyuv/convert.h>

#include <span>

#include "platform/codec/nal_units.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/log/log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

namespace qv::codec {
namespace {

using qv::pixel::PixelBufferRef;
using qv::pixel::PixelFormat;

// Conversion targets in use at once: the frame being encoded and the one the encoder may still read.
constexpr int kConversionBuffers = 2;

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Lends an NV12 buffer's planes to libavcodec without a copy; the reference keeps the buffer alive.
bool wrapNV12(const PixelBufferRef& nv12, AVFrame* frame) {
  auto* owner = new PixelBufferRef(nv12);
  frame->buf[0] = av_buffer_create(nv12->plane(0).data, nv12->byteSize(),
                                   [](void* opaque, std::uint8_t*) { delete static_cast<PixelBufferRef*>(opaque); },
                                   owner, AV_BUFFER_FLAG_READONLY);
  if (frame->buf[0] == nullptr) {
    delete owner;
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    frame->data[i] = nv12->plane(i).data;
    frame->linesize[i] = static_cast<int>(nv12->plane(i).stride);
  }
  return true;
}

std::vector<std::vector<std::uint8_t>> extradataParameterSets(VideoCodec codec, const OpenedEncoder& encoder) {
  const AVCodecContext* context = encoder.context.get();
  auto sets = parameterSetsFromExtradata(codec, std::span<const std::uint8_t>(context->extradata,
                                                                               context->extradata_size));
  return sets ? std::move(*sets) : std::vector<std::vector<std::uint8_t>>{};
}

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.platform", "codec");
  return instance;
}

bool copyToI420(const PixelBufferRef& nv12, AVFrame* frame) {
  if (av_frame_get_buffer(frame, 0) < 0) return false;
  const auto& luma = nv12->plane(0);
  const auto& chroma = nv12->plane(1);
  return libyuv::NV12ToI420(luma.data, static_cast<int>(luma.stride), chroma.data, static_cast<int>(chroma.stride),
                            frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                            frame->linesize[2], nv12->width(), nv12->height()) == 0;
}

}  // namespace

FfmpegVideoEncoder::FfmpegVideoEncoder(const EncoderSettings& settings, std::unique_ptr<OpenedEncoder> encoder,
                                       OutputHandler onOutput)
    : settings_(settings), encoder_(std::move(encoder)), onOutput_(std::move(onOutput)) {
  nv12Pool_ = qv::pixel::PixelBufferPool::create(PixelFormat::NV12, settings.width, settings.height,
                                                kConversionBuffers);
  globalParameterSets_ = extradataParameterSets(settings.codec, *encoder_);
  worker_ = std::thread([this] { workerLoop(); });
}

FfmpegVideoEncoder::~FfmpegVideoEncoder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

bool FfmpegVideoEncoder::encode(const PixelBufferRef& picture, std::int64_t presentationTimeNs, bool forceKeyFrame) {
  if (!picture || picture->width() != settings_.width || picture->height() != settings_.height) return false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back({picture, presentationTimeNs, forceKeyFrame});
  }
  wake_.notify_one();
  return true;
}

bool FfmpegVideoEncoder::setAverageBitRate(std::int64_t bitsPerSecond) {
  if (bitsPerSecond <= 0) return false;
  requestedBitRate_.store(bitsPerSecond);
  return true;
}

// On the worker, before a frame is sent.
void FfmpegVideoEncoder::applyRequestedBitRate(bool keyFrameDue) {
  if (const auto rate = requestedBitRate_.exchange(0); rate > 0) pendingReopenBitRate_ = rate;
  if (pendingReopenBitRate_ == 0 || !keyFrameDue || reopenFailed_) return;
  EncoderSettings next = settings_;
  next.averageBitRate = pendingReopenBitRate_;
  pendingReopenBitRate_ = 0;
  std::string error;
  auto reopened = openEncoder(encoder_->kind, next, &error);
  if (!reopened) {
    // The old encoder goes on at its rate; asking again would fail the same way.
    reopenFailed_ = true;
    logger().error(implementationName() + ": DataRateLimits not supported, the rate stays at " +
                   std::to_string(settings_.averageBitRate) + " b/s (" + error + ")");
    return;
  }
  settings_ = next;
  encoder_ = std::move(reopened);
  globalParameterSets_ = extradataParameterSets(settings_.codec, *encoder_);
  frameIndex_ = 0;
}

void FfmpegVideoEncoder::flush() {
  // With no frame delay every output leaves the encoder with its input, so an empty queue is a flush.
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

std::string FfmpegVideoEncoder::implementationName() const { return encoderName(encoder_->kind, settings_.codec); }

void FfmpegVideoEncoder::workerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    EncodeOutput output = encodeJob(job);
    job.picture.reset();
    onOutput_(std::move(output));
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

PixelBufferRef FfmpegVideoEncoder::asNV12(const PixelBufferRef& picture) {
  if (picture->format() == PixelFormat::NV12) return picture;
  PixelBufferRef nv12 = nv12Pool_->acquire();
  if (!nv12 || !convertBGRAToNV12(*picture, *nv12)) return nullptr;
  return nv12;
}

bool FfmpegVideoEncoder::fillFrame(const PixelBufferRef& nv12, AVFrame* frame) {
  AVCodecContext* context = encoder_->context.get();
  frame->width = settings_.width;
  frame->height = settings_.height;
  frame->color_primaries = context->color_primaries;
  frame->color_trc = context->color_trc;
  frame->colorspace = context->colorspace;
  frame->color_range = context->color_range;
  if (context->pix_fmt == AV_PIX_FMT_YUV420P) {
    frame->format = AV_PIX_FMT_YUV420P;
    return copyToI420(nv12, frame);
  }
  frame->format = AV_PIX_FMT_NV12;
  if (context->pix_fmt == AV_PIX_FMT_NV12) return wrapNV12(nv12, frame);
  FramePtr software(av_frame_alloc());
  if (!software) return false;
  software->format = AV_PIX_FMT_NV12;
  software->width = settings_.width;
  software->height = settings_.height;
  if (!wrapNV12(nv12, software.get())) return false;
  frame->format = AV_PIX_FMT_VAAPI;
  return av_hwframe_get_buffer(encoder_->hardwareFrames.get(), frame, 0) >= 0 &&
         av_hwframe_transfer_data(frame, software.get(), 0) >= 0;
}

EncodeOutput FfmpegVideoEncoder::encodeJob(const Job& job) {
  applyRequestedBitRate(job.forceKeyFrame || framesSinceKeyFrame_ + 1 >= keyFrameSpacing(settings_));
  AVCodecContext* context = encoder_->context.get();
  FramePtr frame(av_frame_alloc());
  const PixelBufferRef nv12 = asNV12(job.picture);
  if (!frame || !nv12 || !fillFrame(nv12, frame.get())) return {};
  frame->pts = frameIndex_++;
  // An I picture asked of x264/x265 with forced-idr, or of VAAPI, is an IDR.
  frame->pict_type = job.forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(context, frame.get()) < 0) return {};
  bool failed = false;
  auto encoded = collectPackets(job.presentationTimeNs, &failed);
  if (failed) return {};
  return {true, std::move(encoded)};
}

std::optional<EncodedFrame> FfmpegVideoEncoder::collectPackets(std::int64_t presentationTimeNs, bool* failed) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) {
    *failed = true;
    return std::nullopt;
  }
  std::optional<EncodedFrame> encoded;
  for (;;) {
    const int status = avcodec_receive_packet(encoder_->context.get(), packet.get());
    if (status == AVERROR(EAGAIN)) break;
    if (status < 0) {
      *failed = true;
      return std::nullopt;
    }
    LinkAccessUnit unit = toLinkAccessUnit(settings_.codec, std::span<const std::uint8_t>(packet->data, packet->size));
    if (!encoded) {
      encoded.emplace();
      encoded->presentationTimeNs = presentationTimeNs;
    }
    encoded->accessUnit.insert(encoded->accessUnit.end(), unit.lengthPrefixed.begin(), unit.lengthPrefixed.end());
    framesSinceKeyFrame_ += 1;
    if (packet->flags & AV_PKT_FLAG_KEY) {
      framesSinceKeyFrame_ = 0;
      encoded->keyFrame = true;
      encoded->parameterSets = unit.parameterSets.empty() ? globalParameterSets_ : std::move(unit.parameterSets);
    }
    av_packet_unref(packet.get());
  }
  return encoded;
}

}  // namespace qv::codec
