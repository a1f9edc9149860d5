// x264 settings side by side on the typing scene at 1920 x 1080 and the Full HD preset's rate (20 Mb/s,
// 30 fps): per frame our conversion and the encode with one frame in flight (median / p95 ms), bytes, and
// the PSNR of what a decoder makes of it (luma against the NV12 sent; the RGB variant over R, G and B
// against the scene). Not a test: it prints figures and fails on none.
//
// usage: bench_x264_presets [FRAMES, default 150]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/synthetic_scene.h"
#include "platform/codec/nv12_conversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelFormat;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080, kRate = 30;
constexpr std::int64_t kBitRate = 20'000'000;

struct Variant {
  const char* name;
  const char* encoder;  // libx264, or libx264rgb fed BGRA as it is
  const char* preset;
  const char* params;  // x264-params beside zerolatency
  int threads;         // 0: as many slices as cores
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double f) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(f * static_cast<double>(v.size() - 1) + 0.5)];
}

double psnr(double squared, double samples) {
  return squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * samples / squared);
}

struct Result {
  std::vector<double> convert, encode, psnr;
  double bytes = 0;
};

AVCodecContext* openEncoder(const Variant& v) {
  const AVCodec* codec = avcodec_find_encoder_by_name(v.encoder);
  if (codec == nullptr) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = kWidth;
  c->height = kHeight;
  c->time_base = {1, kRate};
  c->framerate = {kRate, 1};
  c->gop_size = 2 * kRate;
  c->max_b_frames = 0;
  c->bit_rate = kBitRate;
  c->thread_count = v.threads;
  c->thread_type = FF_THREAD_SLICE;
  const bool rgb = std::string(v.encoder) == "libx264rgb";
  c->pix_fmt = rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_NV12;
  c->colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  c->qmin = 8;
  av_opt_set(c->priv_data, "preset", v.preset, 0);
  av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  av_opt_set(c->priv_data, "x264-params", v.params, 0);
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

AVCodecContext* openDecoder() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->flags |= AV_CODEC_FLAG_LOW_DELAY;
  c->thread_count = 1;
  avcodec_open2(c, codec, nullptr);
  return c;
}

// Squared error of a decoded picture: luma against the NV12 sent, or the three RGB planes against the scene.
double squaredError(const AVFrame* d, const PixelBuffer& scene, const PixelBuffer& nv12, double* samples) {
  double sum = 0;
  if (d->format == AV_PIX_FMT_GBRP) {
    const int order[3] = {1, 0, 2};  // GBRP planes hold G, B, R; the scene's bytes are B, G, R
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* s = scene.plane(0).data + scene.plane(0).stride * y;
        for (int x = 0; x < kWidth; ++x) {
          const double e = double(d->data[p][d->linesize[p] * y + x]) - s[4 * x + order[p]];
          sum += e * e;
        }
      }
    }
    *samples = 3.0 * kWidth * kHeight;
    return sum;
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double e = double(d->data[0][d->linesize[0] * y + x]) - nv12.plane(0).data[nv12.plane(0).stride * y + x];
      sum += e * e;
    }
  }
  *samples = double(kWidth) * kHeight;
  return sum;
}

bool run(const Variant& v, int frames, Result* r) {
  AVCodecContext* enc = openEncoder(v);
  if (enc == nullptr) return false;
  AVCodecContext* dec = openDecoder();
  AVFrame* in = av_frame_alloc();
  AVFrame* out = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const bool rgb = enc->pix_fmt == AV_PIX_FMT_BGR0;
  PixelBuffer scene(PixelFormat::BGRA, kWidth, kHeight);
  PixelBuffer nv12(PixelFormat::NV12, kWidth, kHeight);
  for (int i = 0; i < frames; ++i) {
    qv::capture::renderSyntheticScene(scene, i);
    const auto began = Clock::now();
    if (!rgb) qv::codec::convertBGRAToNV12(scene, nv12);
    const auto converted = Clock::now();
    av_frame_unref(in);
    in->format = enc->pix_fmt;
    in->width = kWidth;
    in->height = kHeight;
    const PixelBuffer& source = rgb ? scene : nv12;
    for (int p = 0; p < source.planeCount(); ++p) {
      in->data[p] = source.plane(p).data;
      in->linesize[p] = static_cast<int>(source.plane(p).stride);
    }
    in->pts = i;
    avcodec_send_frame(enc, in);
    while (avcodec_receive_packet(enc, packet) == 0) {
      const auto encoded = Clock::now();
      r->convert.push_back(ms(converted - began));
      r->encode.push_back(ms(encoded - converted));
      r->bytes += packet->size;
      avcodec_send_packet(dec, packet);
      av_packet_unref(packet);
      while (avcodec_receive_frame(dec, out) == 0) {
        double samples = 0;
        const double squared = squaredError(out, scene, nv12, &samples);
        r->psnr.push_back(psnr(squared, samples));
        av_frame_unref(out);
      }
    }
  }
  av_packet_free(&packet);
  av_frame_free(&out);
  av_frame_free(&in);
  avcodec_free_context(&dec);
  avcodec_free_context(&enc);
  return !r->encode.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 150;
  av_log_set_level(AV_LOG_ERROR);
  const Variant variants[] = {
      {"superfast, slices = cores (Full HD today)", "libx264", "superfast", "sliced-threads=1:rc-lookahead=0", 0},
      {"ultrafast, slices = cores (60 fps presets today)", "libx264", "ultrafast", "sliced-threads=1:rc-lookahead=0",
       0},
      {"ultrafast, one thread", "libx264", "ultrafast", "rc-lookahead=0", 1},
      {"ultrafast, slices, intra refresh", "libx264", "ultrafast", "sliced-threads=1:rc-lookahead=0:intra-refresh=1",
       0},
      {"superfast, slices, intra refresh", "libx264", "superfast",
       "sliced-threads=1:rc-lookahead=0:intra-refresh=1", 0},
      {"ultrafast, slices, x264's own BGRA input (RGB stream)", "libx264rgb", "ultrafast",
       "sliced-threads=1:rc-lookahead=0", 0},
  };
  std::printf("x264 on the typing scene, %dx%d, %d fps, %lld Mb/s, %d frames, %u cores\n", kWidth, kHeight, kRate,
              static_cast<long long>(kBitRate / 1'000'000), frames, std::thread::hardware_concurrency());
  std::printf("| variant | convert ms | encode ms median / p95 | total ms median | kB/frame | PSNR dB min / mean |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Variant& v : variants) {
    Result r;
    if (!run(v, frames, &r)) {
      std::printf("| %s | cannot open %s | | | | |\n", v.name, v.encoder);
      continue;
    }
    std::vector<double> total(r.encode.size());
    for (std::size_t i = 0; i < total.size(); ++i) total[i] = r.convert[i] + r.encode[i];
    double mean = 0;
    for (double p : r.psnr) mean += p / static_cast<double>(r.psnr.size());
    std::printf("| %s | %.2f | %.2f / %.2f | %.2f | %.1f | %.1f / %.1f |\n", v.name, percentile(r.convert, 0.5),
                percentile(r.encode, 0.5), percentile(r.encode, 0.95), percentile(total, 0.5),
                r.bytes / 1000.0 / static_cast<double>(r.encode.size()),
                r.psnr.empty() ? 0.0 : *std::min_element(r.psnr.begin(), r.psnr.end()), mean);
  }
  return 0;
}
