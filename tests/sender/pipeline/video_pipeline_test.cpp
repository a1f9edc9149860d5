#include "sender/pipeline/video_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sender/pipeline/frame_rate_pacer.h"
#include "sender/pipeline/hardware_encoder_probe.h"
#include "video_pipeline_fakes.h"

namespace {

constexpr std::int64_t kFrame60 = 1'000'000'000 / 60 + 1;
const std::vector<std::uint8_t> kAck = {'{', '}'};

struct Harness {
  ManualQueue queue;
  ManualClock clock;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  FakeEncoder* encoder = nullptr;
  int keyEvery = 3;
  std::vector<std::vector<std::uint8_t>> sets = {{0x67, 1, 2}, {0x68, 3}};
  int firstFrames = 0;
  std::vector<qv::net::Error> sendErrors;
  std::shared_ptr<KXVideoPipeline> pipeline;
  std::int64_t nextPts = 0;

  KXVideoPipelineConfiguration configuration() {
    KXVideoPipelineConfiguration config;
    config.preset = KXDisplayCapturePreset::smooth1080p60;
    config.streamDimensions = {64, 64};
    config.codecType = kKXCodecTypeH264;
    config.sink = sink;
    config.runOnQueue = [this](std::function<void()> work) { queue.post(std::move(work)); };
    config.clock = &clock;
    config.createEncoder = [this](const qv::codec::EncoderSettings&, qv::codec::VideoEncoder::OutputHandler handler,
                                  std::string*) {
      auto fake = std::make_unique<FakeEncoder>(std::move(handler), keyEvery, sets);
      encoder = fake.get();
      return fake;
    };
    config.sessionAckPayload = [] { return std::optional<KXBytes>(KXBytes(kAck.begin(), kAck.end())); };
    config.onFirstFrame = [this] { firstFrames += 1; };
    config.onSendError = [this](const qv::net::Error& error) { sendErrors.push_back(error); };
    return config;
  }
  void start(KXVideoPipelineConfiguration config) {
    pipeline = KXVideoPipeline::create(std::move(config));
    ASSERT_TRUE(pipeline->start());
  }
  void frame(const qv::pixel::PixelBufferRef& buffer,
             std::optional<std::vector<qv::capture::Rect>> rects = std::nullopt) {
    qv::capture::Frame f;
    f.timestampNs = nextPts;
    f.buffer = buffer;
    f.changedRects = std::move(rects);
    nextPts += kFrame60;
    pipeline->encode(f);
    queue.drain();
  }
};

qv::pixel::PixelBufferRef bgra(int w = 64, int h = 64, std::uint8_t fill = 0) {
  auto buffer = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, w, h);
  std::memset(buffer->plane(0).data, fill, buffer->byteSize());
  return buffer;
}

std::vector<std::uint8_t> bytes(const KXBytes& b) { return {b.begin(), b.end()}; }

}  // namespace

TEST(VideoPipeline, EncoderPathOrder) {
  Harness h;
  h.start(h.configuration());
  for (int i = 0; i < 4; ++i) h.frame(bgra());
  EXPECT_EQ(h.sink->types(), (std::vector<std::uint8_t>{0x12, 0x20, 0x21, 0x21, 0x21, 0x20, 0x21}));
  EXPECT_EQ(bytes(h.sink->sent[0].payload), kAck);
  EXPECT_EQ(bytes(h.sink->sent[1].payload),
            (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 3, 0x67, 1, 2, 0, 0, 0, 2, 0x68, 3}));
  EXPECT_EQ(bytes(h.sink->sent[2].payload), (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));
  EXPECT_EQ(h.firstFrames, 1);
  EXPECT_EQ(h.pipeline->sentFrames(), 4);
  EXPECT_TRUE(h.pipeline->ackSent());
  const auto d = h.pipeline->diagnosticsSnapshot();
  EXPECT_EQ(d.capturedFrames, 4);
  EXPECT_EQ(d.pendingVideoPackets, 0);
  EXPECT_EQ(d.inFlightEncodeFrames, 0);
}

TEST(VideoPipeline, HEVCParameterSetsAndNoSecondAckAfterRestart) {
  Harness h;
  h.sets = {{0x40}, {0x42}, {0x44}};
  auto config = h.configuration();
  config.codecType = kKXCodecTypeHEVC;
  config.ackSent = true;
  h.start(config);
  h.frame(bgra());
  EXPECT_EQ(h.sink->types(), (std::vector<std::uint8_t>{0x20, 0x21}));
  EXPECT_EQ(bytes(h.sink->sent[0].payload),
            (std::vector<std::uint8_t>{2, 3, 0, 0, 0, 1, 0x40, 0, 0, 0, 1, 0x42, 0, 0, 0, 1, 0x44}));
  EXPECT_EQ(h.firstFrames, 0);
}

TEST(VideoPipeline, NothingAfterStop) {
  Harness h;
  h.start(h.configuration());
  h.encoder->holdOutputs = true;
  h.frame(bgra());
  h.pipeline->stop();  // the flush hands the held output to the queue
  h.queue.drain();
  h.frame(bgra());
  EXPECT_TRUE(h.sink->sent.empty());
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().inFlightEncodeFrames, 0);
}

TEST(VideoPipeline, EncoderAdmissionAndAdaptiveRate) {
  Harness h;
  h.sink->completeAtOnce = false;
  auto config = h.configuration();
  config.preset = KXDisplayCapturePreset::standard1080p;
  config.enableAdaptiveBitrate = true;
  h.start(config);
  h.encoder->holdOutputs = true;
  h.nextPts = 0;
  for (int i = 0; i < 3; ++i) {
    h.frame(bgra());
    h.nextPts += kFrame60;  // 30-frame preset
  }
  // (0, 0) and (0, 1) admitted; (0, 2) refused because the encoder is full.
  EXPECT_EQ(h.pipeline->encoderLoad(), (KXEncoderLoad{3, 1}));
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().droppedBeforeEncodeFrames, 1);
  h.encoder->release();
  h.queue.drain();
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().pendingVideoPackets, 2);
  h.clock.setSeconds(1.5);  // one second on: two packets pending and a drop cut the rate
  h.frame(bgra());
  EXPECT_EQ(h.encoder->rates, (std::vector<std::int64_t>{15000000}));
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().droppedBeforeEncodeFrames, 2);
}

TEST(VideoPipeline, DroppedAndFailedSendsGiveTheBudgetBack) {
  Harness h;
  h.sink->completeAtOnce = false;
  auto config = h.configuration();
  config.usesRawNV12 = true;
  h.start(config);
  auto nv12 = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::NV12, 16, 8);
  for (int i = 0; i < 3; ++i) h.frame(nv12);
  EXPECT_EQ(h.sink->types(), (std::vector<std::uint8_t>{0x12, 0x22, 0x22}));
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().droppedBeforeEncodeFrames, 1);

  h.sink->complete({});                                           // the ack
  h.sink->complete({KXVideoSendResult::Outcome::dropped, {}});  // a video packet the channel dropped
  h.queue.drain();
  h.frame(nv12);
  EXPECT_EQ(h.sink->sent.size(), 4u);
  EXPECT_TRUE(h.sendErrors.empty());

  h.sink->complete({KXVideoSendResult::Outcome::failed, qv::net::Error::posix(32)});
  h.queue.drain();
  EXPECT_EQ(h.sendErrors, (std::vector<qv::net::Error>{qv::net::Error::posix(32)}));
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().pendingVideoPackets, 1);
  EXPECT_EQ(h.pipeline->sentFrames(), 3);
}

TEST(VideoPipeline, RawFramePayload) {
  Harness h;
  auto config = h.configuration();
  config.usesRawNV12 = true;
  std::vector<int> conversions;
  config.convertToNV12 = [&](const qv::pixel::PixelBuffer& in, qv::pixel::PixelBuffer& out) {
    conversions.push_back(in.width());
    std::memset(out.plane(0).data, 0x10, out.plane(0).stride * out.plane(0).height);
    std::memset(out.plane(1).data, 0x80, out.plane(1).stride * out.plane(1).height);
    return true;
  };
  h.start(config);
  h.frame(bgra(20, 6));
  h.frame(bgra(21, 6));  // NV12 has no odd widths: nothing is sent
  ASSERT_EQ(h.sink->types(), (std::vector<std::uint8_t>{0x12, 0x22}));
  EXPECT_EQ(conversions, std::vector<int>{20});
  // The conversion writes into the packet, rows packed: every byte after the header is the converter's.
  const auto& p = h.sink->sent[1].payload;
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 17),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 20, 0, 0, 0, 6, 0, 0, 0, 20, 0, 0, 0, 20}));
  ASSERT_EQ(p.size(), 17u + 6 * 20 + 3 * 20);
  EXPECT_EQ(std::count(p.begin() + 17, p.begin() + 17 + 120, 0x10), 120);
  EXPECT_EQ(std::count(p.begin() + 17 + 120, p.end(), 0x80), 60);

  Harness without;
  auto plain = without.configuration();
  plain.usesRawNV12 = true;
  without.start(plain);
  without.frame(bgra());
  EXPECT_TRUE(without.sink->sent.empty());
  EXPECT_EQ(without.pipeline->diagnosticsSnapshot().droppedBeforeEncodeFrames, 0);
}

TEST(VideoPipeline, TileDeltaPath) {
  Harness h;
  auto config = h.configuration();
  config.usesCrispTileDelta = true;
  h.start(config);
  auto picture = bgra(128, 64, 0x11);
  h.frame(picture, std::vector<qv::capture::Rect>{});
  ASSERT_EQ(h.sink->types(), (std::vector<std::uint8_t>{0x12, 0x24}));
  EXPECT_EQ(h.sink->sent[1].payload[1], 1);  // the first frame of a connection carries every tile
  EXPECT_EQ(h.sink->sent[1].payload[9], 2);

  h.frame(picture, std::vector<qv::capture::Rect>{});
  EXPECT_EQ(h.sink->sent.size(), 2u);

  // A change whose frame the pacer drops still reaches the next frame, though that frame's own list is empty.
  picture->plane(0).data[100 * 4] ^= 1;
  h.nextPts -= kFrame60 / 2;
  h.frame(picture, std::vector<qv::capture::Rect>{{100, 0, 1, 1}});
  EXPECT_EQ(h.pipeline->diagnosticsSnapshot().droppedByFrameRatePacer, 1);
  h.frame(picture, std::vector<qv::capture::Rect>{});
  ASSERT_EQ(h.sink->types(), (std::vector<std::uint8_t>{0x12, 0x24, 0x24}));
  EXPECT_EQ(h.sink->sent[2].payload[1], 0);
  EXPECT_EQ(h.sink->sent[2].payload[9], 1);
  EXPECT_EQ(h.pipeline->sentFrames(), 2);
}

TEST(VideoPipeline, CaptureHealthFollowsFramesAndStatus) {
  Harness h;
  h.clock.setSeconds(10);
  auto config = h.configuration();
  config.usesRawNV12 = true;
  h.start(config);
  EXPECT_EQ(h.pipeline->captureHealth().progressAt, 10);
  h.clock.setSeconds(12);
  h.frame(bgra());
  EXPECT_EQ(h.pipeline->captureHealth().lastFrameAt, 12);
  h.pipeline->observeCaptureStatus(KXCaptureHealth::State::idle, 13);
  EXPECT_FALSE(h.pipeline->captureHealth().shouldRestart(100, 8));
}

TEST(FrameRatePacer, Sequences) {
  constexpr std::int64_t I = 1'000'000'000 / 60;
  struct Step {
    std::int64_t pts;
    bool emit;
    std::optional<std::int64_t> next;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"120 fps thinned to 60",
       {{0, true, I}, {I / 2, false, I}, {I, true, 2 * I}, {I + I / 2, false, 2 * I}, {2 * I, true, 3 * I}}},
      {"1/20000 s early still on time", {{0, true, I}, {I - 50000, true, 2 * I}}},
      {"just over the tolerance is early", {{0, true, I}, {I - 100001, false, I}}},
      {"three intervals late re-anchors", {{0, true, I}, {4 * I, true, 5 * I}, {5 * I, true, 6 * I}}},
      {"one interval late keeps the cadence", {{0, true, I}, {2 * I, true, 2 * I}}},
      {"clock back by more than an interval", {{10 * I, true, 11 * I}, {8 * I, true, 9 * I}}},
  };
  for (const auto& c : cases) {
    auto pacer = KXFrameRatePacer::forFrameRate(60);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(pacer.shouldEmit(c.steps[i].pts), c.steps[i].emit) << c.name << " step " << i;
      EXPECT_EQ(pacer.nextDeadlineNs, c.steps[i].next) << c.name << " step " << i;
    }
  }
  KXFrameRatePacer unpaced;
  EXPECT_TRUE(unpaced.shouldEmit(0));
  EXPECT_TRUE(unpaced.shouldEmit(0));
}
