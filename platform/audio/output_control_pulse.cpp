#include "platform/audio/output_control_pulse.h"

#include <pulse/pulseaudio.h>

#include <cmath>

namespace qv::audio {
namespace {

// The server resolves this name to its current default sink.
constexpr char kDefaultSinkName[] = "@DEFAULT_SINK@";

struct SinkState {
  bool found = false;
  std::string name;
  bool muted = false;
  pa_cvolume volume{};
};

class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

void signalLoop(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

std::string sinkName(std::string_view output) { return output.empty() ? kDefaultSinkName : std::string(output); }

std::string describe(std::string_view output) {
  return output.empty() ? std::string("the default audio output") : "audio output " + std::string(output);
}

OutputError serverError(pa_context* context, const std::string& what) {
  return OutputError(what + ": " + pa_strerror(pa_context_errno(context)));
}

// Waits, with the loop locked, until `operation` has finished; throws when it could not run to its end.
void await(pa_threaded_mainloop* loop, pa_context* context, pa_operation* operation, const std::string& what) {
  if (!operation) throw serverError(context, what);
  pa_operation_set_state_callback(
      operation, [](pa_operation*, void* userdata) { signalLoop(userdata); }, loop);
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
  const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_unref(operation);
  if (!done) throw OutputError(what + ": the connection to the audio server was lost");
}

SinkState readSink(pa_threaded_mainloop* loop, pa_context* context, std::string_view output) {
  SinkState state;
  const auto collect = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    if (eol != 0 || !info) return;
    auto* sink = static_cast<SinkState*>(userdata);
    sink->found = true;
    sink->name = info->name;
    sink->muted = info->mute != 0;
    sink->volume = info->volume;
  };
  const std::string what = "cannot read " + describe(output);
  await(loop, context, pa_context_get_sink_info_by_name(context, sinkName(output).c_str(), collect, &state), what);
  if (!state.found) throw serverError(context, what);
  return state;
}

// Runs a change that reports success or failure.
template <class Start>
void change(pa_threaded_mainloop* loop, pa_context* context, const std::string& what, Start start) {
  int success = 0;
  const auto report = [](pa_context*, int ok, void* userdata) { *static_cast<int*>(userdata) = ok; };
  await(loop, context, start(+report, &success), what);
  if (!success) throw serverError(context, what);
}

}  // namespace

PulseOutputControl::PulseOutputControl(const std::string& clientName) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) throw OutputError("cannot create the audio server connection");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName.c_str());
  if (!context_) {
    pa_threaded_mainloop_free(loop_);
    throw OutputError("cannot create the audio server connection");
  }
  pa_context_set_state_callback(
      context_, [](pa_context*, void* loop) { signalLoop(loop); }, loop_);
  std::string failure;
  if (pa_threaded_mainloop_start(loop_) < 0) {
    failure = "cannot start the audio server connection";
  } else {
    LoopLock lock(loop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      failure = std::string("cannot reach the audio server: ") + pa_strerror(pa_context_errno(context_));
    } else {
      for (pa_context_state_t state; (state = pa_context_get_state(context_)) != PA_CONTEXT_READY;) {
        if (!PA_CONTEXT_IS_GOOD(state)) {
          failure = std::string("cannot reach the audio server: ") + pa_strerror(pa_context_errno(context_));
          break;
        }
        pa_threaded_mainloop_wait(loop_);
      }
    }
  }
  if (!failure.empty()) {
    release();
    throw OutputError(failure);
  }
}

PulseOutputControl::~PulseOutputControl() { release(); }

void PulseOutputControl::release() {
  if (!loop_) return;
  {
    LoopLock lock(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

std::string PulseOutputControl::defaultOutputName() {
  LoopLock lock(loop_);
  std::string name;
  const auto collect = [](pa_context*, const pa_server_info* info, void* userdata) {
    if (info && info->default_sink_name) *static_cast<std::string*>(userdata) = info->default_sink_name;
  };
  await(loop_, context_, pa_context_get_server_info(context_, collect, &name), "cannot read the audio server");
  if (name.empty()) throw OutputError("no default audio output");
  return name;
}

bool PulseOutputControl::isMuted(std::string_view output) {
  LoopLock lock(loop_);
  return readSink(loop_, context_, output).muted;
}

void PulseOutputControl::setMuted(std::string_view output, bool muted) {
  LoopLock lock(loop_);
  const std::string name = sinkName(output);
  change(loop_, context_, "cannot mute " + describe(output), [&](pa_context_success_cb_t report, void* result) {
    return pa_context_set_sink_mute_by_name(context_, name.c_str(), muted ? 1 : 0, report, result);
  });
}

float PulseOutputControl::volume(std::string_view output) {
  LoopLock lock(loop_);
  const SinkState sink = readSink(loop_, context_, output);
  const double scalar = double(pa_cvolume_max(&sink.volume)) / PA_VOLUME_NORM;
  return float(std::min(scalar, 1.0));
}

void PulseOutputControl::setVolume(std::string_view output, float scalar) {
  const float clamped = clampVolumeScalar(scalar);
  LoopLock lock(loop_);
  SinkState sink = readSink(loop_, context_, output);
  pa_cvolume_scale(&sink.volume, pa_volume_t(std::lround(double(clamped) * PA_VOLUME_NORM)));
  change(loop_, context_, "cannot set the volume of " + describe(output),
         [&](pa_context_success_cb_t report, void* result) {
           return pa_context_set_sink_volume_by_name(context_, sink.name.c_str(), &sink.volume, report, result);
         });
}

}  // namespace qv::audio
