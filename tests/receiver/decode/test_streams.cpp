#include "test_streams.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace qv::test {
namespace {

// Annex-B NAL units of a buffer, without their start codes.
std::vector<std::vector<std::uint8_t>> splitAnnexB(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> nals;
  std::size_t start = 0;
  bool inNal = false;
  for (std::size_t i = 0; i + 3 <= size;) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (inNal) {
        std::size_t end = i;
        while (end > start && data[end - 1] == 0) --end;
        nals.emplace_back(data + start, data + end);
      }
      i += 3;
      start = i;
      inNal = true;
    } else {
      ++i;
    }
  }
  if (inNal) nals.emplace_back(data + start, data + size);
  return nals;
}

bool isParamSet(int codecMarker, std::uint8_t header) {
  const int type = codecMarker == 1 ? (header & 0x1F) : ((header >> 1) & 0x3F);
  return codecMarker == 1 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
}

void appendBE32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> paramSetMessage(int codecMarker, const AVCodecContext* ctx) {
  std::vector<std::uint8_t> msg{static_cast<std::uint8_t>(codecMarker), 0};
  for (const auto& nal : splitAnnexB(ctx->extradata, static_cast<std::size_t>(ctx->extradata_size))) {
    if (nal.empty() || !isParamSet(codecMarker, nal[0])) continue;
    appendBE32(msg, nal.size());
    msg.insert(msg.end(), nal.begin(), nal.end());
    ++msg[1];
  }
  return msg;
}

std::vector<std::uint8_t> accessUnit(int codecMarker, const AVPacket* packet) {
  std::vector<std::uint8_t> unit;
  for (const auto& nal : splitAnnexB(packet->data, static_cast<std::size_t>(packet->size))) {
    if (nal.empty() || isParamSet(codecMarker, nal[0])) continue;
    appendBE32(unit, nal.size());
    unit.insert(unit.end(), nal.begin(), nal.end());
  }
  return unit;
}

AVCodecContext* openEncoder(int codecMarker, int width, int height, int slices) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codecMarker == 1 ? "libx264" : "libx265");
  if (codec == nullptr) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = {1, 60};
  ctx->gop_size = 600;
  ctx->max_b_frames = 0;
  ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ctx->slices = slices;
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  av_opt_set(ctx->priv_data, "crf", "18", 0);
  if (codecMarker == 2) av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

bool drain(int codecMarker, AVCodecContext* ctx, AVPacket* packet, EncodedStream& stream) {
  for (;;) {
    const int error = avcodec_receive_packet(ctx, packet);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
    if (error < 0) return false;
    stream.accessUnits.push_back(accessUnit(codecMarker, packet));
    av_packet_unref(packet);
  }
}

}  // namespace

YuvPicture makeTestPicture(int width, int height, int index) {
  YuvPicture p{width, height, {}, {}, {}};
  p.y.resize(std::size_t(width) * height);
  p.u.resize(std::size_t(width / 2) * (height / 2));
  p.v.resize(p.u.size());
  const int squareX = (index * 8) % (width / 2), squareY = height / 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool square = x >= squareX && x < squareX + width / 4 && y >= squareY && y < squareY + height / 4;
      p.y[std::size_t(y) * width + x] = static_cast<std::uint8_t>(square ? 220 : 32 + (x * 160 / width + y * 40 / height));
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      p.u[std::size_t(y) * (width / 2) + x] = static_cast<std::uint8_t>(64 + x * 128 / (width / 2));
      p.v[std::size_t(y) * (width / 2) + x] = static_cast<std::uint8_t>(192 - y * 128 / (height / 2));
    }
  }
  return p;
}

EncodedStream encodeStream(int codecMarker, const std::vector<YuvPicture>& pictures, int slices) {
  EncodedStream stream;
  if (pictures.empty()) return stream;
  AVCodecContext* ctx = openEncoder(codecMarker, pictures[0].width, pictures[0].height, slices);
  if (ctx == nullptr) return stream;
  stream.paramSets = paramSetMessage(codecMarker, ctx);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = true;
  for (std::size_t i = 0; ok && i < pictures.size(); ++i) {
    const YuvPicture& p = pictures[i];
    frame->width = p.width;
    frame->height = p.height;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->data[0] = const_cast<std::uint8_t*>(p.y.data());
    frame->data[1] = const_cast<std::uint8_t*>(p.u.data());
    frame->data[2] = const_cast<std::uint8_t*>(p.v.data());
    frame->linesize[0] = p.width;
    frame->linesize[1] = frame->linesize[2] = p.width / 2;
    frame->pts = static_cast<std::int64_t>(i);
    ok = avcodec_send_frame(ctx, frame) >= 0 && drain(codecMarker, ctx, packet, stream);
  }
  ok = ok && avcodec_send_frame(ctx, nullptr) >= 0 && drain(codecMarker, ctx, packet, stream);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  if (!ok) stream = EncodedStream{};
  return stream;
}

double psnr(const std::uint8_t* a, std::size_t aStride, const std::uint8_t* b, std::size_t bStride, int width,
            int height) {
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = double(a[y * aStride + x]) - double(b[y * bStride + x]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(width) * height);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace qv::test
