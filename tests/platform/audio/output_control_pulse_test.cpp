#include "platform/audio/output_control_pulse.h"

#include <gtest/gtest.h>

#include "tests/support/pulse_null_sink.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qv::audio {
namespace {

using pactl::run;

std::vector<long> pactlVolumes(const std::string& sink) {
  std::vector<long> raw;
  for (const auto& channel : pactl::sinkVolumes(sink)) raw.push_back(channel.raw);
  return raw;
}

// Works on a null sink of its own, so that tests sharing the server's default sink are not disturbed.
class PulseOutputControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING")) GTEST_SKIP() << "needs the PulseAudio server that scripts/test starts";
    nullSink = std::make_unique<pactl::NullSink>("qv_output_test");
    ASSERT_TRUE(nullSink->loaded()) << nullSink->loadAnswer();
    sink = nullSink->name();
    control = std::make_unique<PulseOutputControl>("qv-output-test");
  }
  void TearDown() override {
    control.reset();
    nullSink.reset();
  }

  std::unique_ptr<pactl::NullSink> nullSink;
  std::string sink;
  std::unique_ptr<PulseOutputControl> control;
};

TEST_F(PulseOutputControlTest, VolumeIsTheFractionOfNormalVolume) {
  const std::pair<float, long> cases[] = {{0.5f, 32768}, {0.25f, 16384}, {1.3f, 65536}, {-1.0f, 0}};
  for (const auto& [scalar, raw] : cases) {
    control->setVolume(sink, scalar);
    EXPECT_EQ(pactlVolumes(sink), (std::vector<long>{raw, raw})) << scalar;
    EXPECT_NEAR(control->volume(sink), raw / 65536.0, 1e-6) << scalar;
  }
}

TEST_F(PulseOutputControlTest, VolumeKeepsTheChannelBalance) {
  run("pactl set-sink-volume " + sink + " 40% 20%");
  EXPECT_NEAR(control->volume(sink), 0.4, 1e-4);
  control->setVolume(sink, 0.8f);
  const std::vector<long> volumes = pactlVolumes(sink);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0], 52429);
  EXPECT_NEAR(volumes[1], 26214, 1);
}

TEST_F(PulseOutputControlTest, MuteRoundTrips) {
  control->setMuted(sink, true);
  EXPECT_TRUE(control->isMuted(sink));
  EXPECT_EQ(pactl::sinkMute(sink), "Mute: yes\n");
  control->setMuted(sink, false);
  EXPECT_FALSE(control->isMuted(sink));
  EXPECT_EQ(pactl::sinkMute(sink), "Mute: no\n");
}

TEST_F(PulseOutputControlTest, EmptyNameReachesTheServersDefaultSink) {
  const std::string defaultSink = run("pactl get-default-sink");
  EXPECT_EQ(control->defaultOutputName() + "\n", defaultSink);
  const std::string name = control->defaultOutputName();
  EXPECT_EQ(control->isMuted(""), control->isMuted(name));
  EXPECT_FLOAT_EQ(control->volume(""), control->volume(name));
}

TEST_F(PulseOutputControlTest, UnknownOutputIsAnError) {
  EXPECT_THROW(control->volume("qv_no_such_sink"), OutputError);
  EXPECT_THROW(control->setMuted("qv_no_such_sink", true), OutputError);
  EXPECT_THROW(control->setVolume("qv_no_such_sink", 0.5f), OutputError);
}

}  // namespace
}  // namespace qv::audio
