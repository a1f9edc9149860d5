#include "platform/codec/video_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "platform/capture/synthetic_scene.h"
#include "platform/codec/nv12_conversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qv::codec {
namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelBufferRef;
using qv::pixel::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 12;
constexpr int kForcedKeyFrame = 7;

int nalType(VideoCodec codec, std::uint8_t header) {
  return codec == VideoCodec::h264 ? header & 0x1F : (header >> 1) & 0x3F;
}
bool isParameterSetType(VideoCodec codec, int type) {
  return codec == VideoCodec::h264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
}
bool isIdrType(VideoCodec codec, int type) { return codec == VideoCodec::h264 ? type == 5 : (type == 19 || type == 20); }

// The NAL types of a length-prefixed access unit; fails the test when the lengths do not add up.
std::vector<int> nalTypes(VideoCodec codec, const Bytes& accessUnit) {
  std::vector<int> types;
  std::size_t at = 0;
  while (at + 4 <= accessUnit.size()) {
    const std::size_t length = std::size_t{accessUnit[at]} << 24 | std::size_t{accessUnit[at + 1]} << 16 |
                               std::size_t{accessUnit[at + 2]} << 8 | accessUnit[at + 3];
    at += 4;
    EXPECT_LE(at + length, accessUnit.size());
    if (length == 0 || at + length > accessUnit.size()) return types;
    types.push_back(nalType(codec, accessUnit[at]));
    at += length;
  }
  EXPECT_EQ(at, accessUnit.size());
  return types;
}

// What the receiver does: parameter sets and NAL units back to Annex B, decoded by libavcodec.
class Decoder {
 public:
  explicit Decoder(VideoCodec codec) : codec_(codec) {
    const AVCodec* decoder = avcodec_find_decoder(codec == VideoCodec::h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    context_ = avcodec_alloc_context3(decoder);
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->thread_count = 1;
    EXPECT_EQ(avcodec_open2(context_, decoder, nullptr), 0);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~Decoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
  }

  void feed(const EncodedFrame& encoded) {
    Bytes annexB;
    auto startCode = [&] { annexB.insert(annexB.end(), {0, 0, 0, 1}); };
    for (const auto& set : encoded.parameterSets) {
      startCode();
      annexB.insert(annexB.end(), set.begin(), set.end());
    }
    for (std::size_t at = 0; at + 4 <= encoded.accessUnit.size();) {
      const std::size_t length = std::size_t{encoded.accessUnit[at]} << 24 |
                                 std::size_t{encoded.accessUnit[at + 1]} << 16 |
                                 std::size_t{encoded.accessUnit[at + 2]} << 8 | encoded.accessUnit[at + 3];
      startCode();
      annexB.insert(annexB.end(), encoded.accessUnit.begin() + at + 4, encoded.accessUnit.begin() + at + 4 + length);
      at += 4 + length;
    }
    ASSERT_EQ(av_new_packet(packet_, static_cast<int>(annexB.size())), 0);
    std::copy(annexB.begin(), annexB.end(), packet_->data);
    ASSERT_EQ(avcodec_send_packet(context_, packet_), 0);
    av_packet_unref(packet_);
    receive();
  }

  void drain() {
    avcodec_send_packet(context_, nullptr);
    receive();
  }

  // Luma PSNR of each decoded picture against the luma the encoder was given.
  std::vector<double> psnr;
  std::vector<PixelBufferRef> expected;

 private:
  void receive() {
    while (avcodec_receive_frame(context_, frame_) == 0) {
      const std::size_t index = psnr.size();
      if (index >= expected.size()) break;
      const auto& luma = expected[index]->plane(0);
      double squared = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const double d = double(frame_->data[0][frame_->linesize[0] * y + x]) - luma.data[luma.stride * y + x];
          squared += d * d;
        }
      }
      const double mse = squared / (kWidth * kHeight);
      psnr.push_back(mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
      av_frame_unref(frame_);
    }
  }

  VideoCodec codec_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

struct Outputs {
  std::mutex mutex;
  std::vector<EncodeOutput> list;
};

class VideoEncoderTest : public ::testing::TestWithParam<VideoCodec> {};

TEST_P(VideoEncoderTest, SyntheticSceneRoundTripsWithParameterSetsOnKeyFramesOnly) {
  const VideoCodec codec = GetParam();
  EncoderSettings settings;
  settings.codec = codec;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.frameRate = 60;
  settings.keyFrameInterval = 60;
  settings.averageBitRate = 8'000'000;
  settings.peakBytesPerSecond = 1'500'000;
  Outputs outputs;
  std::string error;
  auto encoder = createVideoEncoder(
      settings,
      [&](EncodeOutput output) {
        std::lock_guard lock(outputs.mutex);
        outputs.list.push_back(std::move(output));
      },
      &error);
  ASSERT_NE(encoder, nullptr) << error;
  EXPECT_FALSE(encoder->implementationName().empty());

  Decoder decoder(codec);
  for (int i = 0; i < kFrames; ++i) {
    auto bgra = std::make_shared<PixelBuffer>(PixelFormat::BGRA, kWidth, kHeight);
    qv::capture::renderSyntheticScene(*bgra, i);
    auto nv12 = std::make_shared<PixelBuffer>(PixelFormat::NV12, kWidth, kHeight);
    ASSERT_TRUE(convertBGRAToNV12(*bgra, *nv12));
    decoder.expected.push_back(nv12);
    // Alternate the input formats: both must give the same pictures.
    ASSERT_TRUE(encoder->encode(i % 2 == 0 ? bgra : nv12, 1000 * i, i == kForcedKeyFrame));
  }
  encoder->flush();

  std::lock_guard lock(outputs.mutex);
  ASSERT_EQ(outputs.list.size(), std::size_t{kFrames});
  for (int i = 0; i < kFrames; ++i) {
    const EncodeOutput& output = outputs.list[i];
    ASSERT_TRUE(output.ok) << i;
    ASSERT_TRUE(output.frame.has_value()) << "frame delayed: " << i;
    const EncodedFrame& frame = *output.frame;
    EXPECT_EQ(frame.presentationTimeNs, 1000 * i);
    const std::vector<int> types = nalTypes(codec, frame.accessUnit);
    for (int type : types) EXPECT_FALSE(isParameterSetType(codec, type)) << "in-band parameter set in frame " << i;
    const bool key = i == 0 || i == kForcedKeyFrame;
    EXPECT_EQ(frame.keyFrame, key) << i;
    if (key) {
      EXPECT_TRUE(std::any_of(types.begin(), types.end(), [&](int t) { return isIdrType(codec, t); })) << i << " " << ::testing::PrintToString(types);
      ASSERT_EQ(frame.parameterSets.size(), codec == VideoCodec::h264 ? 2u : 3u) << i;
      const std::vector<int> expectedOrder = codec == VideoCodec::h264 ? std::vector{7, 8} : std::vector{32, 33, 34};
      for (std::size_t s = 0; s < expectedOrder.size(); ++s) {
        EXPECT_EQ(nalType(codec, frame.parameterSets[s][0]), expectedOrder[s]);
      }
    } else {
      EXPECT_TRUE(frame.parameterSets.empty()) << i;
    }
    decoder.feed(frame);
  }
  decoder.drain();
  ASSERT_EQ(decoder.psnr.size(), std::size_t{kFrames});
  for (int i = 0; i < kFrames; ++i) EXPECT_GE(decoder.psnr[i], 35.0) << "frame " << i;
}

TEST_P(VideoEncoderTest, RefusesPicturesOfAnotherSize) {
  EncoderSettings settings;
  settings.codec = GetParam();
  settings.width = 64;
  settings.height = 64;
  settings.averageBitRate = 1'000'000;
  auto encoder = createVideoEncoder(settings, [](EncodeOutput) {}, nullptr);
  ASSERT_NE(encoder, nullptr);
  EXPECT_FALSE(encoder->encode(std::make_shared<PixelBuffer>(PixelFormat::BGRA, 32, 64), 0, false));
  EXPECT_FALSE(encoder->encode(nullptr, 0, false));
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoEncoderTest, ::testing::Values(VideoCodec::h264, VideoCodec::hevc),
                         [](const auto& info) { return info.param == VideoCodec::h264 ? "h264" : "hevc"; });

TEST(VideoEncoderSettingsTest, RefusesUnusableSettings) {
  EncoderSettings odd;
  odd.width = 641;
  odd.height = 360;
  odd.averageBitRate = 1'000'000;
  std::string error;
  EXPECT_EQ(createVideoEncoder(odd, [](EncodeOutput) {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EncoderSettings noRate;
  noRate.width = 640;
  noRate.height = 360;
  EXPECT_EQ(createVideoEncoder(noRate, [](EncodeOutput) {}, &error), nullptr);
}

// Grey with faint noise: an encoder spends what its rate allows on the noise, and at a low rate
// quantises it away.
PixelBufferRef noise(int width, int height, std::uint32_t seed) {
  auto picture = std::make_shared<PixelBuffer>(PixelFormat::BGRA, width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(picture->plane(0).data + picture->plane(0).stride * y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = 0x606060u + ((seed >> 8) & 0x0f0f0f);
    }
  }
  return picture;
}

TEST(VideoEncoderSettingsTest, EveryEncoderTakesANewRateByTheNextKeyFrame) {
  constexpr int kKeySpacing = 10, kChangeAt = 12, kTotal = 40;
  struct Case {
    VideoCodec codec;
    std::optional<std::int64_t> peakBytesPerSecond;
  };
  for (const Case& c : {Case{VideoCodec::h264, std::nullopt}, Case{VideoCodec::h264, 2'000'000},
                        Case{VideoCodec::hevc, std::nullopt}}) {
    EncoderSettings settings;
    settings.codec = c.codec;
    settings.peakBytesPerSecond = c.peakBytesPerSecond;
    settings.width = 320;
    settings.height = 192;
    settings.keyFrameInterval = kKeySpacing;
    settings.averageBitRate = 12'000'000;
    Outputs outputs;
    auto encoder = createVideoEncoder(settings, [&](EncodeOutput output) {
      std::lock_guard lock(outputs.mutex);
      outputs.list.push_back(std::move(output));
    }, nullptr);
    ASSERT_NE(encoder, nullptr);
    const std::string name = encoder->implementationName() + (c.peakBytesPerSecond ? " with a peak" : "");
    for (int i = 0; i < kTotal; ++i) {
      if (i == kChangeAt) {
        encoder->flush();
        EXPECT_TRUE(encoder->setAverageBitRate(600'000)) << name;
      }
      ASSERT_TRUE(encoder->encode(noise(320, 192, i), i, false));
    }
    encoder->flush();
    std::lock_guard lock(outputs.mutex);
    ASSERT_EQ(outputs.list.size(), std::size_t{kTotal}) << name;
    std::size_t before = 0, after = 0;
    for (int i = 0; i < kTotal; ++i) {
      const EncodeOutput& output = outputs.list[i];
      ASSERT_TRUE(output.ok && output.frame) << name << " frame " << i;
      EXPECT_EQ(output.frame->presentationTimeNs, i) << name;
      if (output.frame->keyFrame) {
        EXPECT_FALSE(output.frame->parameterSets.empty()) << name << " frame " << i;
      }
      if (i >= 1 && i < kChangeAt) before += output.frame->accessUnit.size();
      if (i >= kTotal - kKeySpacing + 1) after += output.frame->accessUnit.size();
    }
    // Same number of frames in each sum, none of them a key frame of the first encoder.
    EXPECT_LT(after * 4, before) << name << ": " << before << " bytes before the change, " << after << " after";
  }
}

TEST(VideoEncoderSettingsTest, QualityBoundsHowFineTheEncoderGoes) {
  struct Case {
    double quality;
    double lowestPSNR, highestPSNR;
  };
  const Case cases[] = {{1.0, 45, 99}, {0.85, 38, 99}, {0.2, 0, 34}};
  auto scene = std::make_shared<PixelBuffer>(PixelFormat::BGRA, kWidth, kHeight);
  qv::capture::renderSyntheticScene(*scene, 3);
  auto nv12 = std::make_shared<PixelBuffer>(PixelFormat::NV12, kWidth, kHeight);
  ASSERT_TRUE(convertBGRAToNV12(*scene, *nv12));
  for (VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
    for (const Case& c : cases) {
      EncoderSettings settings;
      settings.codec = codec;
      settings.width = kWidth;
      settings.height = kHeight;
      settings.averageBitRate = 50'000'000;  // plenty: only the quality holds the encoder back
      settings.quality = c.quality;
      Outputs outputs;
      auto encoder = createVideoEncoder(settings, [&](EncodeOutput output) {
        std::lock_guard lock(outputs.mutex);
        outputs.list.push_back(std::move(output));
      }, nullptr);
      ASSERT_NE(encoder, nullptr);
      ASSERT_TRUE(encoder->encode(nv12, 0, false));
      encoder->flush();
      Decoder decoder(codec);
      decoder.expected.push_back(nv12);
      std::lock_guard lock(outputs.mutex);
      ASSERT_EQ(outputs.list.size(), 1u);
      ASSERT_TRUE(outputs.list[0].frame);
      decoder.feed(*outputs.list[0].frame);
      decoder.drain();
      ASSERT_EQ(decoder.psnr.size(), 1u);
      EXPECT_GE(decoder.psnr[0], c.lowestPSNR) << encoder->implementationName() << " quality " << c.quality;
      EXPECT_LE(decoder.psnr[0], c.highestPSNR) << encoder->implementationName() << " quality " << c.quality;
    }
  }
}

}  // namespace
}  // namespace qv::codec
