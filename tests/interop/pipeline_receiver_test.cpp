// The sender's video pipeline against the receiver's decoding, over a real secure session in one process:
// the synthetic moving scene goes through the pipeline (H.264, HEVC, raw NV12, tile delta), is sealed by
// the sender's secure session, opened by the receiver's and decoded or assembled by the receiver's own
// modules. Coded pictures come back at PSNR >= 35 dB, raw NV12 byte for byte as the sender converted it,
// tile deltas pixel for pixel.

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/synthetic_scene.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/serial_queue.h"
#include "receiver/decode/decoder.h"
#include "receiver/decode/raw_nv12.h"
#include "receiver/decode/tile_delta.h"
#include "receiver/secure/sec_envelope.h"
#include "secure_pair.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/pipeline/hardware_encoder_probe.h"
#include "sender/session/session_capture_sink.h"
#include "sender/pipeline/video_pipeline.h"
#include "test_streams.h"
#include "tests/support/temp_folder.h"

namespace {

using interop::Bytes;
using qv::pixel::PixelBuffer;
using qv::pixel::PixelBufferRef;
using qv::pixel::PixelFormat;

// Not a multiple of the 64-pixel tile either way, so edge tiles are partial.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 6;
constexpr std::int64_t kFrameNs = 1'000'000'000 / 30;
constexpr auto kPatience = std::chrono::seconds(30);
constexpr double kMinimumPSNR = 35.0;

enum class Path { h264, hevc, rawNV12, tileDelta };

std::string pathName(Path path) {
  switch (path) {
    case Path::h264: return "H264";
    case Path::hevc: return "HEVC";
    case Path::rawNV12: return "RawNV12";
    case Path::tileDelta: return "TileDelta";
  }
  return "";
}

PixelBufferRef toNV12(const PixelBufferRef& bgra) {
  auto nv12 = std::make_shared<PixelBuffer>(PixelFormat::NV12, bgra->width(), bgra->height());
  return qv::codec::convertBGRAToNV12(*bgra, *nv12) ? nv12 : nullptr;
}

bool sameRows(const qv::pixel::Plane& a, const qv::pixel::Plane& b, std::size_t rowBytes) {
  for (int y = 0; y < a.height; ++y) {
    if (std::memcmp(a.data + y * a.stride, b.data + y * b.stride, rowBytes) != 0) return false;
  }
  return true;
}

// The receiver's side: opens each sealed frame and hands it to the receiver's decoding as its dispatch does.
class Receiver {
 public:
  explicit Receiver(kx_sec_session& session)
      : session_(session), dec_(kx_decoder_create()), tiles_(kx_tile_delta_create()) {
    kx_decoder_set_pixbuf_cb(
        dec_,
        [](void* user, kx_picture* picture) { static_cast<Receiver*>(user)->pictures.push_back(picture->buffer); },
        this);
  }
  ~Receiver() {
    kx_tile_delta_destroy(tiles_);
    kx_decoder_destroy(dec_);
  }

  // Takes the sender's frames until `count` pictures have come out; false when the sender goes quiet.
  bool takeUntilPictures(std::size_t count, interop::CapturingTransport& transport) {
    while (pictures.size() < count) {
      const std::optional<Bytes> sealed = transport.next_within(kPatience);
      if (!sealed || !open(*sealed)) return false;
    }
    return true;
  }

  std::vector<std::uint8_t> types;
  std::vector<PixelBufferRef> pictures;

 private:
  bool open(const Bytes& sealed) {
    if (sealed.size() < 5 || sealed[4] != 0x05) return false;
    auto payload = std::make_shared<Bytes>(sealed.size());
    std::uint8_t type = 0;
    std::size_t length = 0;
    if (kx_sec_envelope_open(&session_, sealed.data() + 5, sealed.size() - 5, &type, payload->data(), payload->size(),
                               &length) != 0) {
      return false;
    }
    types.push_back(type);
    switch (type) {
      case 0x20: return kx_decoder_set_param_sets(dec_, payload->data(), length) == 0;
      case 0x21: return kx_decoder_feed_frame(dec_, payload->data(), length) == 0;
      case 0x22: {
        kx_picture picture;
        if (kx_raw_nv12_wrap(payload->data(), length, [payload] {}, &log_, &picture) != 0) return false;
        pictures.push_back(picture.buffer);
        return true;
      }
      case 0x24: {
        PixelBufferRef picture;
        if (kx_tile_delta_apply(tiles_, payload->data(), length, &picture) != 0) return false;
        // The assembler reuses its buffers: keep a copy of this picture.
        auto copy = std::make_shared<PixelBuffer>(PixelFormat::BGRA, picture->width(), picture->height());
        for (int y = 0; y < picture->height(); ++y) {
          std::memcpy(copy->plane(0).data + y * copy->plane(0).stride, picture->plane(0).data + y * picture->plane(0).stride,
                      std::size_t(picture->width()) * 4);
        }
        pictures.push_back(copy);
        return true;
      }
      default: return true;
    }
  }

  kx_sec_session& session_;
  kx_decoder* dec_;
  kx_tile_delta* tiles_;
  kx_log_once log_{};
};

class PipelineToReceiver : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    ASSERT_EQ(kx_sec_store_open(&store_, (folder_.path() / "receiver").c_str()), 0);
    kx_sec_session_init(&session_);
    secure_->begin(transport_);
    ASSERT_TRUE(interop::pair_by_pin(*secure_, session_, store_));
  }
  void TearDown() override {
    if (pipeline_) queue_->sync([&] { pipeline_->stop(); });
    kx_sec_store_close(&store_);
  }

  void startPipeline(Path path) {
    KXVideoPipelineConfiguration config;
    config.preset = KXDisplayCapturePreset::standard1080p;
    config.streamDimensions = {kWidth, kHeight};
    config.codecType = path == Path::hevc ? kKXCodecTypeHEVC : kKXCodecTypeH264;
    config.usesRawNV12 = path == Path::rawNV12;
    config.usesCrispTileDelta = path == Path::tileDelta;
    config.sink = makeSessionVideoSink(secure_, transport_, nullptr);
    std::weak_ptr<qv::dispatch::SerialQueue> queue = queue_;
    config.runOnQueue = [queue](std::function<void()> work) {
      if (auto q = queue.lock()) q->async(std::move(work));
    };
    config.clock = &qv::dispatch::SystemClock::instance();
    config.createEncoder = &qv::codec::createVideoEncoder;
    config.convertToNV12 = [](const PixelBuffer& bgra, PixelBuffer& nv12) {
      return qv::codec::convertBGRAToNV12(bgra, nv12);
    };
    config.sessionAckPayload = [] { return std::optional<KXBytes>(KXBytes{'{', '}'}); };
    config.tileThreads = 2;
    pipeline_ = KXVideoPipeline::create(std::move(config));
    bool started = false;
    queue_->sync([&] { started = pipeline_->start(); });
    ASSERT_TRUE(started);
  }

  // Frame `index` of the scene, with what changed since the frame before it.
  qv::capture::Frame sceneFrame(std::int64_t index) {
    auto buffer = std::make_shared<PixelBuffer>(PixelFormat::BGRA, kWidth, kHeight);
    qv::capture::renderSyntheticScene(*buffer, index);
    qv::capture::Frame frame;
    frame.buffer = buffer;
    frame.timestampNs = (index + 1) * kFrameNs;
    if (index > 0) frame.changedRects = qv::capture::syntheticSceneChanges(kWidth, kHeight, index - 1, index);
    return frame;
  }

  qvtest::TempFolder folder_;
  kx_sec_store store_{};
  kx_sec_session session_{};
  KZSecureIdentityStore senderStore_{folder_.path() / "sender"};
  std::shared_ptr<KZSecureSession> secure_ = std::make_shared<KZSecureSession>(senderStore_);
  std::shared_ptr<interop::CapturingTransport> transport_ = std::make_shared<interop::CapturingTransport>();
  std::shared_ptr<qv::dispatch::SerialQueue> queue_ =
      std::make_shared<qv::dispatch::SerialQueue>("interop.pipeline");
  std::shared_ptr<KXVideoPipeline> pipeline_;
};

TEST_P(PipelineToReceiver, ReceiverShowsTheSourceFrames) {
  const Path path = GetParam();
  startPipeline(path);
  Receiver receiver(session_);
  for (int index = 0; index < kFrames; ++index) {
    const qv::capture::Frame frame = sceneFrame(index);
    queue_->sync([&] { pipeline_->encode(frame); });
    ASSERT_TRUE(receiver.takeUntilPictures(std::size_t(index) + 1, *transport_)) << "frame " << index;
    const PixelBuffer& shown = *receiver.pictures.back();
    ASSERT_EQ(shown.width(), kWidth);
    ASSERT_EQ(shown.height(), kHeight);
    if (path == Path::tileDelta) {
      ASSERT_EQ(shown.format(), PixelFormat::BGRA);
      EXPECT_TRUE(sameRows(shown.plane(0), frame.buffer->plane(0), std::size_t(kWidth) * 4)) << "frame " << index;
      continue;
    }
    ASSERT_EQ(shown.format(), PixelFormat::NV12);
    const PixelBufferRef sent = toNV12(frame.buffer);
    if (path == Path::rawNV12) {
      EXPECT_TRUE(sameRows(shown.plane(0), sent->plane(0), kWidth)) << "luma of frame " << index;
      EXPECT_TRUE(sameRows(shown.plane(1), sent->plane(1), kWidth)) << "chroma of frame " << index;
      continue;
    }
    for (int plane = 0; plane < 2; ++plane) {
      const qv::pixel::Plane& a = shown.plane(plane);
      const qv::pixel::Plane& b = sent->plane(plane);
      EXPECT_GE(qv::test::psnr(a.data, a.stride, b.data, b.stride, kWidth, a.height), kMinimumPSNR)
          << "plane " << plane << " of frame " << index;
    }
  }
  // The session ack leads, once; coded streams give their parameter sets before the first access unit.
  ASSERT_GE(receiver.types.size(), 2u);
  EXPECT_EQ(receiver.types[0], 0x12);
  EXPECT_EQ(std::count(receiver.types.begin(), receiver.types.end(), 0x12), 1);
  const std::uint8_t video = path == Path::rawNV12 ? 0x22 : path == Path::tileDelta ? 0x24 : 0x20;
  EXPECT_EQ(receiver.types[1], video);
}

INSTANTIATE_TEST_SUITE_P(Paths, PipelineToReceiver,
                         ::testing::Values(Path::h264, Path::hevc, Path::rawNV12, Path::tileDelta),
                         [](const auto& info) { return pathName(info.param); });

}  // namespace
