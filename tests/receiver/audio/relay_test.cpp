// The real receiver's audio on the test PulseAudio server, each test with null sinks of its own: system
// audio played to the sink, the sink's volume, and the microphone relay back to the sender.

#include <SDL.h>
#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "receiver/audio/mic.h"
#include "receiver/camera/camera.h"
#include "receiver/menu/privacy_menu.h"
#include "receiver/menu/privacy_prefs.h"
#include "receiver/session/media.h"
#include "receiver_harness.h"
#include "session_steps.h"
#include "tests/support/pulse_null_sink.h"
#include "tone.h"

namespace {

using qvtest::Bytes;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, 48000, 2};
constexpr std::size_t kBlockFrames = 960;  // 20 ms

pa_simple* open_simple(pa_stream_direction_t direction, const std::string& device) {
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = attr.fragsize = pa_usec_to_bytes(20000, &kSpec);
  attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  int error = 0;
  return pa_simple_new(nullptr, "qv-audio-relay-test", direction, device.c_str(), "test", &kSpec, nullptr, &attr,
                       &error);
}

// Records a device on a thread of its own until destroyed.
class Recorder {
 public:
  explicit Recorder(const std::string& device) : simple_(open_simple(PA_STREAM_RECORD, device)) {
    if (simple_) thread_ = std::thread([this] { run(); });
  }
  ~Recorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (simple_) pa_simple_free(simple_);
  }
  bool ok() const { return simple_ != nullptr; }
  Bytes taken() {
    std::lock_guard lock(mutex_);
    return pcm_;
  }

 private:
  void run() {
    Bytes block(kBlockFrames * 4);
    while (!stop_) {
      if (pa_simple_read(simple_, block.data(), block.size(), nullptr) < 0) return;
      std::lock_guard lock(mutex_);
      pcm_.insert(pcm_.end(), block.begin(), block.end());
    }
  }
  pa_simple* simple_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Bytes pcm_;
  std::thread thread_;
};

// Plays a tone into a device, paced by the server, until destroyed.
class TonePlayer {
 public:
  TonePlayer(const std::string& device, double hz) : simple_(open_simple(PA_STREAM_PLAYBACK, device)), hz_(hz) {
    if (simple_) thread_ = std::thread([this] { run(); });
  }
  ~TonePlayer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (simple_) pa_simple_free(simple_);
  }
  bool ok() const { return simple_ != nullptr; }

 private:
  void run() {
    for (std::size_t frame = 0; !stop_; frame += kBlockFrames) {
      const Bytes block = tone::pcm(hz_, kBlockFrames, frame);
      if (pa_simple_write(simple_, block.data(), block.size(), nullptr) < 0) return;
    }
  }
  pa_simple* simple_;
  double hz_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class AudioRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING")) GTEST_SKIP() << "needs the PulseAudio server that scripts/test starts";
    sink = std::make_unique<pactl::NullSink>("qv_receiver_out");
    mic_feed = std::make_unique<pactl::NullSink>("qv_receiver_mic");
    ASSERT_TRUE(sink->loaded()) << sink->loadAnswer();
    ASSERT_TRUE(mic_feed->loaded()) << mic_feed->loadAnswer();
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SINK", sink->name().c_str(), 1);
    setenv("PULSE_SOURCE", (mic_feed->name() + ".monitor").c_str(), 1);
    r = std::make_unique<ReceiverHarness>();
    ASSERT_TRUE(qvtest::trusted_handshake(*r, sender));
    const auto profile = r->next_app_frame(sender);
    ASSERT_TRUE(profile && profile->type == 0x11);
  }
  void TearDown() override {
    r.reset();  // waits until the recording has ended
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
  }

  kx_mic_capture* mic() { return r->ctx().audio.mic; }
  kx_camera_capture* camera() { return r->ctx().camera.capture; }

  std::size_t playback_fill() {
    kx_audio_context& audio = r->ctx().audio;
    if (audio.device == 0) return 0;
    SDL_LockAudioDevice(audio.device);
    const std::size_t fill = audio.ring.fill;
    SDL_UnlockAudioDevice(audio.device);
    return fill;
  }

  std::unique_ptr<pactl::NullSink> sink, mic_feed;
  SenderPeer sender;
  std::unique_ptr<ReceiverHarness> r;
};

TEST_F(AudioRelay, SystemAudioIsPlayedOnTheDefaultOutput) {
  Recorder monitor(sink->name() + ".monitor");
  ASSERT_TRUE(monitor.ok());
  std::size_t sent_frames = 0;
  double hz = 0;
  // Keeps about 100 ms queued, paced by the device; up to 5 s of tone.
  while (sent_frames < 5 * 48000 && hz == 0) {
    if (playback_fill() < 9600) {
      r->send(sender.seal(0x23, tone::pcm(1000, kBlockFrames, sent_frames)));
      sent_frames += kBlockFrames;
    }
    r->pump_for(1);
    if (sent_frames % 48000 == 0) hz = tone::median_frequency(monitor.taken());
  }
  EXPECT_NEAR(hz, 1000, 10);
  EXPECT_NE(r->ctx().audio.device, 0u);
}

TEST_F(AudioRelay, VolumeSetsTheSinkAndMutesNearZero) {
  r->send(sender.seal(0x37, std::string("{\"level\":0.3}")));
  ASSERT_TRUE(r->pump_until([&] { return r->ctx().audio.output != nullptr; }));
  std::vector<pactl::ChannelVolume> volumes = pactl::sinkVolumes(sink->name());
  ASSERT_FALSE(volumes.empty());
  for (const auto& channel : volumes) EXPECT_EQ(channel.percent, 30);
  EXPECT_NE(pactl::sinkMute(sink->name()).find("no"), std::string::npos);

  r->send(sender.seal(0x37, std::string("{\"level\":0.0005}")));
  ASSERT_TRUE(r->pump_until([&] { return r->ctx().audio.output->isMuted(sink->name()); }));
  r->send(sender.seal(0x37, std::string("{\"level\":\"loud\"}")));  // not a number: full volume
  ASSERT_TRUE(r->pump_until([&] { return !r->ctx().audio.output->isMuted(sink->name()); }));
  EXPECT_EQ(pactl::sinkVolumes(sink->name()).at(0).percent, 100);
}

TEST_F(AudioRelay, MicrophoneToneReturnsInWholeFrameChunksUntilStopped) {
  TonePlayer voice(mic_feed->name(), 440);
  ASSERT_TRUE(voice.ok());
  r->send(sender.seal(0x3A, std::string("{\"active\":true,\"aec\":false}")));
  Bytes pcm;
  while (pcm.size() < 48000 * 4) {
    const auto frame = r->next_app_frame(sender);
    ASSERT_TRUE(frame);
    if (frame->type != 0x25) continue;
    ASSERT_LE(frame->payload.size(), KX_MIC_CHUNK_BYTES);
    ASSERT_EQ(frame->payload.size() % 4, 0u);
    pcm.insert(pcm.end(), frame->payload.begin(), frame->payload.end());
  }
  EXPECT_NEAR(tone::median_frequency(pcm), 440, 5);

  // With too much waiting to be sent nothing is taken from the ring; afterwards a full chunk is there.
  // The backlog is faked on an empty queue, so no real bytes are lost when it is lifted.
  kx_tx_queue& tx = r->ctx().link.tx;
  ASSERT_TRUE(r->pump_until([&] { return tx.held == 0; }));
  tx.held = KX_MIC_SEND_BACKLOG_MAX + 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    kx_media_send_relays(&r->ctx());
    ASSERT_EQ(tx.held, KX_MIC_SEND_BACKLOG_MAX + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Chunks sealed before the backlog may still be unread, some of them partial: only later ones count.
  const std::uint64_t sealed_before = r->ctx().sec.session.send_seq;
  tx.held = 0;
  for (;;) {
    const auto frame = r->next_app_frame(sender);
    ASSERT_TRUE(frame);
    if (frame->type != 0x25 || sender.rx_seq() <= sealed_before) continue;
    EXPECT_EQ(frame->payload.size(), KX_MIC_CHUNK_BYTES);
    break;
  }

  r->send(sender.seal(0x3A, std::string("{\"active\":false}")));
  ASSERT_TRUE(r->pump_until([this] { return !kx_mic_capture_is_active(mic()); }));
  kx_mic_capture_settle(mic());
  EXPECT_FALSE(kx_mic_capture_is_running(mic()));
}

TEST_F(AudioRelay, EchoCancellerIsLoadedOnlyWhileTheRelayAsksForIt) {
  const auto canceller_loaded = [] {
    return pactl::run("pactl list short modules").find("quorvastine_echo_cancel_source_" + std::to_string(getpid())) !=
           std::string::npos;
  };
  // Each request is dispatched once its heartbeat comes back; then its start or stop has been queued.
  const auto ask = [&](const std::string& request) {
    r->send(sender.seal(0x3A, request));
    r->send(sender.seal(0x30, std::string("sync")));
    for (auto f = r->next_app_frame(sender); f && f->type != 0x30;) f = r->next_app_frame(sender);
    kx_mic_capture_settle(mic());
  };
  TonePlayer voice(mic_feed->name(), 440);
  ask("{\"active\":true,\"aec\":true}");
  ASSERT_TRUE(kx_mic_capture_is_running(mic()));
  EXPECT_TRUE(canceller_loaded());
  for (auto f = r->next_app_frame(sender); f; f = r->next_app_frame(sender)) {
    if (f->type == 0x25) break;
  }
  ask("{\"active\":true,\"aec\":false}");
  EXPECT_TRUE(kx_mic_capture_is_running(mic())) << "restarted without the canceller";
  EXPECT_FALSE(canceller_loaded());
  ask("{\"active\":true,\"aec\":true}");
  EXPECT_TRUE(canceller_loaded());
  ask("{\"active\":false}");
  EXPECT_FALSE(kx_mic_capture_is_running(mic()));
  EXPECT_FALSE(canceller_loaded());
}

TEST_F(AudioRelay, MicrophoneRequestIsRefusedWhileTheUserDisallowsIt) {
  ASSERT_EQ(kx_privacy_prefs_store(KX_PREF_ALLOW_CAMERA_MIC, false), 0);
  r->send(sender.seal(0x3A, std::string("{\"active\":true}")));
  r->send(sender.seal(0x30, std::string("after")));
  const auto echo = r->next_app_frame(sender);
  ASSERT_TRUE(echo && echo->type == 0x30);
  EXPECT_FALSE(kx_mic_capture_is_active(mic()));
}

TEST_F(AudioRelay, WithdrawingCameraAndMicrophoneInTheMenuStopsBothRelays) {
  r->send(sender.seal(0x3A, std::string("{\"active\":true}")));
  r->send(sender.seal(0x3B, std::string("{\"active\":true,\"width\":640,\"fps\":15}")));
  ASSERT_TRUE(r->pump_until([this] { return kx_mic_capture_is_running(mic()) && kx_camera_capture_is_running(camera()); }));
  kx_privacy_menu_toggle_allow_camera_mic(r->ctx().menu.privacy_menu);
  EXPECT_EQ(kx_privacy_prefs_allow_camera_mic(), 0);
  kx_mic_capture_settle(mic());
  kx_camera_capture_settle(camera());
  EXPECT_FALSE(kx_mic_capture_is_active(mic()));
  EXPECT_FALSE(kx_camera_capture_is_active(camera()));
}

}  // namespace
