#include "receiver/audio/mic.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/input_stream_pulse.h"
#include "platform/dispatch/serial_queue.h"
#include "receiver/audio/mic_convert.h"
#include "receiver/audio/mic_ring.h"

namespace {

constexpr std::size_t kTapFrames = 960;

}  // namespace

// The relay's state: one per receiver, owned by its context.
struct kx_mic_capture {
  std::mutex mutex;  // guards the flags and the ring
  bool wanted = false;
  bool echo_cancellation = false;
  bool running = false;
  kx_mic_ring ring;
  // Control queue only.
  std::unique_ptr<qv::audio::InputStream> engine;
  bool engine_echo_cancellation = false;
  // Last, so that it is destroyed (and drained) first.
  qv::dispatch::SerialQueue control_queue{"com.quorvastine.receiver.mic"};
};

namespace {

// The recording's thread: convert and keep.
void on_block(kx_mic_capture& s, const float* interleaved, std::size_t frames, const qv::audio::InputFormat& format) {
  thread_local std::vector<std::uint8_t> pcm;
  pcm.clear();
  kx_mic_convert(interleaved, frames, format.channels, format.rate, pcm);
  if (pcm.empty()) return;
  std::lock_guard lock(s.mutex);
  kx_mic_ring_push(&s.ring, pcm.data(), pcm.size());
}

// One attempt; false when it failed (printed).
bool open_engine(kx_mic_capture& s, bool echo_cancellation) {
  qv::audio::InputOptions options;
  options.echoCancellation = echo_cancellation;
  options.blockFrames = kTapFrames;
  std::string error;
  auto engine = qv::audio::openPulseInput(
      options,
      [&s](const float* interleaved, std::size_t frames, const qv::audio::InputFormat& format) {
        on_block(s, interleaved, frames, format);
      },
      &error);
  if (!engine) {
    if (echo_cancellation) {
      std::fprintf(stderr, "[mic] echo cancellation unavailable (%s); falling back to plain input\n",
                   error.empty() ? "unknown" : error.c_str());
    } else {
      std::fprintf(stderr, "[mic] audio input start failed (aec=%d): %s\n", 0, error.c_str());
    }
    return false;
  }
  const qv::audio::InputFormat format = engine->format();
  if (!(format.rate > 0) || format.channels == 0) {
    std::fprintf(stderr, "[mic] invalid hardware input format (rate=%.0f ch=%u)\n", format.rate, format.channels);
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
    kx_mic_ring_clear(&s.ring);
    s.running = true;
  }
  s.engine = std::move(engine);
  s.engine_echo_cancellation = echo_cancellation;
  std::fprintf(stderr, "[mic] Receiver microphone started (rate=%.0fHz ch=%u aec=%s)\n", format.rate,
               format.channels, echo_cancellation ? "module-echo-cancel" : "off");
  return true;
}

// At most two attempts: with echo cancellation when asked, then without.
void start_engine_on_ctrl_queue(kx_mic_capture& s) {
  if (s.engine) return;
  bool echo_cancellation = false;
  {
    std::lock_guard lock(s.mutex);
    if (!s.wanted) return;
    echo_cancellation = s.echo_cancellation;
  }
  if (echo_cancellation && open_engine(s, true)) return;
  open_engine(s, false);
}

void stop_engine_on_ctrl_queue(kx_mic_capture& s) {
  s.engine.reset();  // without the lock: the recording's thread takes it until it has ended
  {
    std::lock_guard lock(s.mutex);
    s.running = false;
    kx_mic_ring_clear(&s.ring);
  }
  std::fprintf(stderr, "[mic] Receiver microphone stopped\n");
}

}  // namespace

kx_mic_capture* kx_mic_capture_create() { return new kx_mic_capture; }

void kx_mic_capture_destroy(kx_mic_capture* mic) {
  if (mic == nullptr) return;
  kx_mic_capture_stop(mic);
  kx_mic_capture_settle(mic);
  delete mic;
}

void kx_mic_capture_start(kx_mic_capture* mic, bool echo_cancellation) {
  kx_mic_capture& s = *mic;
  {
    std::lock_guard lock(s.mutex);
    const bool unchanged = s.wanted && s.echo_cancellation == echo_cancellation && s.running;
    s.wanted = true;
    s.echo_cancellation = echo_cancellation;
    if (unchanged) return;
  }
  s.control_queue.async([&st = s] {
    bool wanted_echo_cancellation = false;
    {
      std::lock_guard lock(st.mutex);
      wanted_echo_cancellation = st.echo_cancellation;
    }
    if (st.engine && st.engine_echo_cancellation != wanted_echo_cancellation) stop_engine_on_ctrl_queue(st);
    start_engine_on_ctrl_queue(st);
  });
}

void kx_mic_capture_stop(kx_mic_capture* mic) {
  kx_mic_capture& s = *mic;
  {
    std::lock_guard lock(s.mutex);
    const bool was_active = s.wanted || s.running;
    s.wanted = false;
    if (!was_active) return;
  }
  s.control_queue.async([&st = s] {
    if (st.engine) stop_engine_on_ctrl_queue(st);
  });
}

bool kx_mic_capture_is_active(kx_mic_capture* mic) {
  kx_mic_capture& s = *mic;
  std::lock_guard lock(s.mutex);
  return s.wanted || s.running;
}

bool kx_mic_capture_is_running(kx_mic_capture* mic) {
  kx_mic_capture& s = *mic;
  std::lock_guard lock(s.mutex);
  return s.running;
}

std::size_t kx_mic_capture_drain(kx_mic_capture* mic, std::uint8_t* out, std::size_t capacity) {
  kx_mic_capture& s = *mic;
  std::lock_guard lock(s.mutex);
  return kx_mic_ring_drain(&s.ring, out, capacity);
}

void kx_mic_capture_settle(kx_mic_capture* mic) {
  mic->control_queue.sync([] {});
}
