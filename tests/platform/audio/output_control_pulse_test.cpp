#include "platform/audio/output_control_pulse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace qv::audio {
namespace {

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  return output;
}

// The raw channel volumes that `pactl get-sink-volume` prints ("front-left: 32768 /  50% / ...").
std::vector<long> pactlVolumes(const std::string& sink) {
  const std::string text = run("pactl get-sink-volume " + sink);
  static const std::regex channel(R"((\d+) / +\d+%)");
  std::vector<long> volumes;
  for (std::sregex_iterator it(text.begin(), text.end(), channel), end; it != end; ++it) {
    volumes.push_back(std::stol((*it)[1]));
  }
  return volumes;
}

std::string pactlMute(const std::string& sink) { return run("pactl get-sink-mute " + sink); }

// Works on a null sink of its own, so that tests sharing the server's default sink are not disturbed.
class PulseOutputControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING")) GTEST_SKIP() << "needs the PulseAudio server that scripts/test starts";
    sink = "qv_output_test_" + std::to_string(::getpid());
    module = run("pactl load-module module-null-sink sink_name=" + sink + " channels=2");
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(module[0]))) << module;
    control = std::make_unique<PulseOutputControl>("qv-output-test");
  }
  void TearDown() override {
    control.reset();
    if (!module.empty()) run("pactl unload-module " + module);
  }

  std::string sink;
  std::string module;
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
  EXPECT_EQ(pactlMute(sink), "Mute: yes\n");
  control->setMuted(sink, false);
  EXPECT_FALSE(control->isMuted(sink));
  EXPECT_EQ(pactlMute(sink), "Mute: no\n");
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
