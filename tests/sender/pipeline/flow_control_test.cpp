#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sender/pipeline/adaptive_bitrate_controller.h"
#include "sender/pipeline/capture_health.h"
#include "sender/pipeline/capture_preset.h"
#include "sender/pipeline/encoder_pressure.h"
#include "sender/pipeline/video_queue_budget.h"

TEST(VideoQueueBudget, CanEncode) {
  struct Case {
    int pending, inFlight, packetLimit, encodeLimit;
    bool expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, true},     {1, 0, 1, 2, false},    {0, 2, 64, 2, false},  {0, 1, 2, 2, true},
      {1, 0, 2, 2, true},     {1, 1, 2, 2, false},    {63, 0, 100, 2, true}, {64, 0, 100, 2, false},
      {-1, 0, 2, 2, false},   {0, -1, 2, 2, false},   {0, 63, 64, 100, true}, {0, 64, 64, 100, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KXVideoQueueBudget::canEncode(c.pending, c.inFlight, c.packetLimit, c.encodeLimit), c.expected)
        << c.pending << " " << c.inFlight << " " << c.packetLimit << " " << c.encodeLimit;
  }
}

TEST(AdaptiveBitrate, CutsByAQuarterDownToTheFloor) {
  auto controller = KZAdaptiveBitrateController::starting(4000000, 20000000);
  const std::vector<std::optional<std::int64_t>> expected = {15000000, 11250000, 8437500, 6328125,
                                                             4746093,  4000000,  std::nullopt};
  for (const auto& rate : expected) EXPECT_EQ(controller.evaluate(3, 0), rate);
}

TEST(AdaptiveBitrate, WindowSequences) {
  using KXDisplayCapturePreset::crisp2160p60;
  struct Step {
    int pending, dropped;
    std::optional<std::int64_t> rate;
    int cleanWindows;
  };
  auto crisp = KZAdaptiveBitrateController::starting(KXDisplayCapturePreset(crisp2160p60).minimumBitRate(),
                                                     KXDisplayCapturePreset(crisp2160p60).averageBitRate());
  const std::vector<Step> steps = {
      {1, 1, 78750000, 0},     {0, 5, std::nullopt, 1}, {1, 0, std::nullopt, 0}, {0, 0, std::nullopt, 1},
      {0, 0, std::nullopt, 2}, {0, 0, 91875000, 0},     {0, 0, std::nullopt, 1}, {0, 0, std::nullopt, 2},
      {0, 0, 105000000, 0},    {0, 0, std::nullopt, 1}, {0, 0, std::nullopt, 2}, {0, 0, std::nullopt, 3},
      {0, 0, std::nullopt, 4}, {-1, 0, std::nullopt, 0}, {2, 0, std::nullopt, 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(crisp.evaluate(steps[i].pending, steps[i].dropped), steps[i].rate) << "step " << i;
    EXPECT_EQ(crisp.cleanWindows, steps[i].cleanWindows) << "step " << i;
  }
}

TEST(AdaptiveBitrate, StepBelowTheProportionalCeiling) {
  auto standard = KZAdaptiveBitrateController{4000000, 20000000, 10000000, 0};
  for (int i = 0; i < 2; ++i) standard.evaluate(0, 0);
  EXPECT_EQ(standard.evaluate(0, 0), 12500000);
  auto small = KZAdaptiveBitrateController{1000000, 12000000, 6000000, 2};
  EXPECT_EQ(small.evaluate(0, 0), 8000000);
}

TEST(EncoderPressure, StretchesAndLatch) {
  auto stretch = [](KZEncoderPressure& pressure, int offeredPerStretch, int busyPerStretch) {
    for (int second = 0; second < 5; ++second) {
      pressure.record(second == 0 ? offeredPerStretch : 0, second == 0 ? busyPerStretch : 0);
    }
  };
  KZEncoderPressure pressure;
  stretch(pressure, 60, 9);
  EXPECT_EQ(pressure.stretches, std::vector<bool>{true});
  stretch(pressure, 49, 49);
  stretch(pressure, 60, 8);
  EXPECT_EQ(pressure.stretches, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(pressure.offered, 0);
  stretch(pressure, 100, 20);
  EXPECT_FALSE(pressure.isStruggling);
  for (int i = 0; i < 4; ++i) stretch(pressure, 60, 0);
  EXPECT_EQ(pressure.stretches, (std::vector<bool>{false, true, false, false, false, false}));
  stretch(pressure, 60, 9);  // the first busy stretch has fallen out of the six
  stretch(pressure, 60, 9);
  EXPECT_EQ(pressure.stretches, (std::vector<bool>{false, false, false, false, true, true}));
  EXPECT_FALSE(pressure.isStruggling);
  stretch(pressure, 60, 9);
  EXPECT_TRUE(pressure.isStruggling);
  const KZEncoderPressure latched = pressure;
  stretch(pressure, 60, 0);
  EXPECT_EQ(pressure, latched);
}

TEST(EncoderPressure, NegativeIncreasesCountAsZero) {
  KZEncoderPressure pressure;
  pressure.record(-5, -1);
  EXPECT_EQ(pressure.offered, 0);
  EXPECT_EQ(pressure.busy, 0);
  EXPECT_EQ(pressure.seconds, 1);
}

TEST(CaptureHealth, RestartDecisions) {
  using S = KXCaptureHealth::State;
  struct Case {
    const char* name;
    std::vector<S> observed;
    std::optional<double> frameAt;
    double now;
    bool restart;
  };
  const std::vector<Case> cases = {
      {"idle after a frame", {S::idle}, 1.0, 100.0, false},
      {"idle from the start, 7.9 s", {S::idle}, std::nullopt, 7.9, false},
      {"idle from the start, 8 s", {S::idle}, std::nullopt, 8.0, true},
      {"stopped at once", {S::stopped}, 1.0, 1.0, true},
      {"blank forever", {S::blank}, std::nullopt, 1000.0, false},
      {"suspended forever", {S::suspended}, std::nullopt, 1000.0, false},
      {"starting without frames", {}, std::nullopt, 8.0, true},
      {"active report is no progress", {S::active, S::active}, std::nullopt, 8.0, true},
      {"frame then silence", {}, 2.0, 9.9, false},
      {"frame then silence, 8 s", {}, 2.0, 10.0, true},
  };
  for (const auto& c : cases) {
    auto health = KXCaptureHealth::created(0);
    if (c.frameAt) health.recordFrame(*c.frameAt);
    for (S state : c.observed) health.observe(state, c.now);
    EXPECT_EQ(health.shouldRestart(c.now, 8.0), c.restart) << c.name;
  }
}

TEST(CaptureHealth, LeavingAQuietSpellIsProgress) {
  using S = KXCaptureHealth::State;
  auto health = KXCaptureHealth::created(0);
  health.observe(S::idle, 3);
  health.observe(S::idle, 4);
  EXPECT_EQ(health.idleCount, 2u);
  EXPECT_EQ(health.progressAt, 0);
  health.observe(S::active, 5);
  EXPECT_EQ(health.progressAt, 5);
  EXPECT_EQ(health.frameCount, 0u);
  EXPECT_FALSE(health.lastFrameAt);
  health.recordFrame(6);
  EXPECT_EQ(health.frameCount, 1u);
  EXPECT_EQ(health.lastFrameAt, 6);
}

TEST(CaptureHealth, StatesOfFrameStatuses) {
  using qv::capture::FrameStatus;
  using S = KXCaptureHealth::State;
  EXPECT_EQ(KXCaptureHealth::stateFor(FrameStatus::complete), S::active);
  EXPECT_EQ(KXCaptureHealth::stateFor(FrameStatus::started), S::active);
  EXPECT_EQ(KXCaptureHealth::stateFor(FrameStatus::idle), S::idle);
  EXPECT_EQ(KXCaptureHealth::stateFor(FrameStatus::blank), S::blank);
  EXPECT_EQ(KXCaptureHealth::stateFor(FrameStatus::suspended), S::suspended);
  EXPECT_EQ(KXCaptureHealth::stateFor(FrameStatus::stopped), S::stopped);
}
