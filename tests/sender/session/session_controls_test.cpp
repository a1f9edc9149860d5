// Receiver controls that reach this machine's audio: the volume sent as 0x37 and written to the virtual
// audio device's output, its adoption from the device, and the local mute that the stop undoes. The rules
// run against in-memory outputs; the writes are checked once more on a PulseAudio null sink.

#include <cstdlib>

#include "platform/audio/output_control_pulse.h"
#include "tests/sender/link/support/session_fixture.h"
#include "tests/support/pulse_null_sink.h"

namespace {

using namespace session_test;

constexpr std::uint8_t kBrightness = 0x35;
constexpr std::uint8_t kVolume = 0x37;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<int> pactlPercent(const std::string& sink) {
  std::vector<int> percent;
  for (const auto& channel : pactl::sinkVolumes(sink)) percent.push_back(channel.percent);
  return percent;
}

bool pactlMuted(const std::string& sink) { return pactl::sinkMute(sink).find("yes") != std::string::npos; }

class SessionControlsTest : public SessionFixture {
 protected:
  void SetUp() override {
    memoryOutputs_.addOutput("virtual", false, 0.9f);
    memoryOutputs_.setDefaultOutput("speakers");
  }

  // Connected to the receiver, with a bridge that relays the speaker output through the virtual device.
  KXDisplaySenderSession& relayingSession(const std::string& virtualOutput) {
    KXDisplaySenderSession& session = makeLinkedSession(receiver_);
    virtualAudioDevice_.setVirtualOutput(virtualOutput);
    audio().relayingSpeakerOutput = true;
    connectAndEstablish(receiver_);
    return session;
  }

  // Waits for the receiver to hold `count` packets and returns the payloads of the volume packets.
  std::vector<std::string> volumePayloads(std::size_t count) {
    EXPECT_TRUE(waitUntil([&] { return receiver_.received().size() >= count; }));
    settle(50ms);
    std::vector<std::string> payloads;
    for (const Frame& frame : receiver_.received()) {
      if (frame.type == kVolume) payloads.push_back(text(frame.payload));
    }
    return payloads;
  }

  LoopbackReceiver receiver_;
};

TEST_F(SessionControlsTest, TheVolumeGoesOutAsItIsAndReachesTheVirtualDeviceClamped) {
  KXDisplaySenderSession& session = relayingSession("virtual");
  const std::pair<double, float> cases[] = {{0.3, 0.3f}, {1.3, 1.0f}, {-0.2, 0.0f}};
  std::size_t expected = 4;
  for (const auto& [level, written] : cases) {
    session.setVolume(level);
    EXPECT_FLOAT_EQ(memoryOutputs_.volume("virtual"), written) << level;
    EXPECT_FLOAT_EQ(memoryOutputs_.volume("speakers"), 1.0f) << level;
    ++expected;
  }
  EXPECT_EQ(volumePayloads(expected),
            (std::vector<std::string>{"{\"level\":0.5}", "{\"level\":0.3}", "{\"level\":1.3}", "{\"level\":-0.2}"}));
}

TEST_F(SessionControlsTest, WithoutARelayingBridgeOrADeviceOnlyThePacketGoesOut) {
  KXDisplaySenderSession& session = relayingSession("virtual");
  audio().relayingSpeakerOutput = false;
  session.setVolume(0.4);
  audio().relayingSpeakerOutput = true;
  virtualAudioDevice_.setVirtualOutput(std::nullopt);
  session.setVolume(0.6);
  EXPECT_FLOAT_EQ(memoryOutputs_.volume("virtual"), 0.9f);
  EXPECT_EQ(volumePayloads(6).size(), 3u);
}

TEST_F(SessionControlsTest, OnlyADeviceVolumeFurtherThanTheThresholdIsAdoptedAndNotWrittenBack) {
  KXDisplaySenderSession& session = relayingSession("virtual");
  session.adoptVirtualAudioVolume(0.51);
  EXPECT_DOUBLE_EQ(session.volume(), 0.5);
  session.adoptVirtualAudioVolume(0.52);
  EXPECT_DOUBLE_EQ(session.volume(), 0.52);
  EXPECT_FLOAT_EQ(memoryOutputs_.volume("virtual"), 0.9f);
  EXPECT_EQ(volumePayloads(5), (std::vector<std::string>{"{\"level\":0.5}", "{\"level\":0.52}"}));

  session.setVolume(0.7);  // the user's own change is written again
  EXPECT_FLOAT_EQ(memoryOutputs_.volume("virtual"), 0.7f);
}

TEST_F(SessionControlsTest, LevelsSetWhileDisconnectedArriveWithTheNextConnection) {
  KXDisplaySenderSession& session = makeLinkedSession(receiver_);
  session.setBrightness(0.25);
  session.setVolume(0.75);
  connectAndEstablish(receiver_);
  const std::vector<Frame> received = receiver_.received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[2].type, kBrightness);
  EXPECT_EQ(text(received[2].payload), "{\"level\":0.25}");
  EXPECT_EQ(received[3].type, kVolume);
  EXPECT_EQ(text(received[3].payload), "{\"level\":0.75}");
}

TEST_F(SessionControlsTest, TheStopUnmutesTheOutputThatStreamingMutedOnce) {
  KXDisplaySenderSession& session = makeSession();
  session.localAudioMute().muteDefaultOutputIfNeeded();
  EXPECT_TRUE(memoryOutputs_.isMuted("speakers"));
  EXPECT_EQ(session.localAudioMute().mutedDeviceID(), "speakers");

  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_FALSE(memoryOutputs_.isMuted("speakers"));
  memoryOutputs_.setMuted("speakers", true);  // muted by the user after the stop
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_TRUE(memoryOutputs_.isMuted("speakers"));

  // An output the user had muted already is not taken over, so the stop leaves it muted.
  session.localAudioMute().muteDefaultOutputIfNeeded();
  EXPECT_EQ(session.localAudioMute().mutedDeviceID(), std::nullopt);
}

// The same writes on a PulseAudio null sink of the test's own, named as the virtual device's output and
// as the default output, so that the server's default sink is never touched.
class SessionControlsPulseTest : public SessionControlsTest {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING")) GTEST_SKIP() << "needs the PulseAudio server that scripts/test starts";
    nullSink_ = std::make_unique<pactl::NullSink>("qv_session_controls");
    ASSERT_TRUE(nullSink_->loaded()) << nullSink_->loadAnswer();
    sink_ = nullSink_->name();
    pulse_ = std::make_unique<qv::audio::PulseOutputControl>("qv-session-controls-test");
    audioOutputs_ = pulse_.get();
    defaultAudioOutput_ = sink_;
  }
  void TearDown() override {
    session_.reset();
    pulse_.reset();
    nullSink_.reset();
  }

  std::unique_ptr<pactl::NullSink> nullSink_;
  std::string sink_;
  std::unique_ptr<qv::audio::PulseOutputControl> pulse_;
};

TEST_F(SessionControlsPulseTest, AVolumeChangeReachesTheReceiverAndTheSink) {
  KXDisplaySenderSession& session = relayingSession(sink_);
  session.setVolume(0.3);
  EXPECT_EQ(pactlPercent(sink_), (std::vector<int>{30, 30}));
  EXPECT_EQ(volumePayloads(5).back(), "{\"level\":0.3}");
  session.setVolume(1.3);
  EXPECT_EQ(pactlPercent(sink_), (std::vector<int>{100, 100}));
}

TEST_F(SessionControlsPulseTest, TheStopUnmutesTheSinkThatStreamingMuted) {
  KXDisplaySenderSession& session = makeSession();
  session.localAudioMute().muteDefaultOutputIfNeeded();
  EXPECT_TRUE(pactlMuted(sink_));
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_FALSE(pactlMuted(sink_));
}

}  // namespace
