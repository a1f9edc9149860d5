#include "platform/audio/input_stream_pulse.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace qv::audio {
namespace {

constexpr char kDefaultSourceName[] = "@DEFAULT_SOURCE@";
constexpr std::size_t kSampleBytes = sizeof(float);

struct SourceInfo {
  bool found = false;
  std::string name;
  pa_sample_spec format{};
};

void signalLoop(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

std::string serverError(pa_context* context, const std::string& what) {
  return what + ": " + pa_strerror(pa_context_errno(context));
}

// Waits, with the loop locked, for `operation` to finish; false when it could not run to its end.
bool await(pa_threaded_mainloop* loop, pa_operation* operation) {
  if (!operation) return false;
  pa_operation_set_state_callback(
      operation, [](pa_operation*, void* userdata) { signalLoop(userdata); }, loop);
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
  const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_unref(operation);
  return done;
}

// A unique name for the echo canceller's own source and sink.
std::string echoCancelName(const char* kind) {
  static std::atomic<unsigned> serial{0};
  return std::string("quorvastine_echo_cancel_") + kind + "_" + std::to_string(::getpid()) + "_" +
         std::to_string(serial.fetch_add(1));
}

class PulseInputStream final : public InputStream {
 public:
  PulseInputStream(InputBlockHandler onBlock) : onBlock_(std::move(onBlock)) {}
  ~PulseInputStream() override { release(); }

  bool start(const InputOptions& options, std::string* error) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return fail(error, "out of memory");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quorvastine Receiver microphone");
    if (!context_) return fail(error, "out of memory");
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { signalLoop(loop); }, loop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return fail(error, serverError(context_, "no audio server"));
    if (pa_threaded_mainloop_start(loop_) < 0) return fail(error, "the audio thread did not start");
    pa_threaded_mainloop_lock(loop_);
    const bool ok = connectLocked(error) && openLocked(options, error);
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

  InputFormat format() const override { return format_; }
  std::string sourceName() const override { return source_; }

 private:
  bool fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
  }

  bool connectLocked(std::string* error) {
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return true;
      if (!PA_CONTEXT_IS_GOOD(state)) return fail(error, serverError(context_, "no audio server"));
      pa_threaded_mainloop_wait(loop_);
    }
  }

  SourceInfo readSource(const std::string& name) {
    SourceInfo info;
    const auto collect = [](pa_context*, const pa_source_info* source, int eol, void* userdata) {
      if (eol != 0 || !source) return;
      auto* out = static_cast<SourceInfo*>(userdata);
      out->found = true;
      out->name = source->name;
      out->format = source->sample_spec;
    };
    if (!await(loop_, pa_context_get_source_info_by_name(context_, name.c_str(), collect, &info))) info.found = false;
    return info;
  }

  bool loadEchoCanceller(const std::string& master, std::string* cancelledSource, std::string* error) {
    *cancelledSource = echoCancelName("source");
    const std::string arguments = "source_master=" + master + " source_name=" + *cancelledSource +
                                  " sink_name=" + echoCancelName("sink");
    struct Loaded {
      std::uint32_t index = PA_INVALID_INDEX;
    } loaded;
    const auto report = [](pa_context*, std::uint32_t index, void* userdata) {
      static_cast<Loaded*>(userdata)->index = index;
    };
    if (!await(loop_, pa_context_load_module(context_, "module-echo-cancel", arguments.c_str(), report, &loaded)) ||
        loaded.index == PA_INVALID_INDEX)
      return fail(error, serverError(context_, "module-echo-cancel did not load"));
    echoModule_ = loaded.index;
    return true;
  }

  bool openLocked(const InputOptions& options, std::string* error) {
    const char* chosen = std::getenv("PULSE_SOURCE");
    SourceInfo source = readSource(chosen && *chosen ? chosen : kDefaultSourceName);
    if (!source.found) return fail(error, serverError(context_, "no audio input"));
    if (options.echoCancellation) {
      std::string cancelled;
      if (!loadEchoCanceller(source.name, &cancelled, error)) return false;
      source = readSource(cancelled);
      if (!source.found) return fail(error, serverError(context_, "the echo canceller has no source"));
    }
    source_ = source.name;
    format_ = {static_cast<double>(source.format.rate), source.format.channels};
    const pa_sample_spec wanted{PA_SAMPLE_FLOAT32LE, source.format.rate, source.format.channels};
    if (!pa_sample_spec_valid(&wanted)) return fail(error, "the audio input has no valid format");
    stream_ = pa_stream_new(context_, "microphone", &wanted, nullptr);
    if (!stream_) return fail(error, serverError(context_, "cannot create the input stream"));
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* loop) { signalLoop(loop); }, loop_);
    pa_stream_set_read_callback(
        stream_, [](pa_stream*, std::size_t, void* self) { static_cast<PulseInputStream*>(self)->readAvailable(); },
        this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(options.blockFrames * wanted.channels * kSampleBytes);
    if (pa_stream_connect_record(stream_, source_.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
      return fail(error, serverError(context_, "the input stream was refused"));
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return true;
      if (!PA_STREAM_IS_GOOD(state)) return fail(error, serverError(context_, "the input stream failed"));
      pa_threaded_mainloop_wait(loop_);
    }
  }

  // On the loop's thread.
  void readAvailable() {
    const std::size_t frameBytes = format_.channels * kSampleBytes;
    while (pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream_, &data, &bytes) < 0) return;
      if (bytes == 0) return;
      if (data && frameBytes > 0) onBlock_(static_cast<const float*>(data), bytes / frameBytes, format_);
      pa_stream_drop(stream_);
    }
  }

  void release() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (echoModule_ != PA_INVALID_INDEX && context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
      await(loop_, pa_context_unload_module(context_, echoModule_, nullptr, nullptr));
    }
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

  InputBlockHandler onBlock_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::uint32_t echoModule_ = PA_INVALID_INDEX;
  std::string source_;
  InputFormat format_;
};

}  // namespace

std::unique_ptr<InputStream> openPulseInput(const InputOptions& options, InputBlockHandler onBlock, std::string* error) {
  auto stream = std::make_unique<PulseInputStream>(std::move(onBlock));
  if (!stream->start(options, error)) return nullptr;
  return stream;
}

}  // namespace qv::audio
