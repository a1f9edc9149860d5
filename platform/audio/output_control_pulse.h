#pragma once
// OutputControl over a PulseAudio server (also PipeWire's pulse server); outputs are sinks by name.
//
// The volume scalar is the fraction of the sink's normal volume (PA_VOLUME_NORM), the percentage that
// volume sliders and `pactl` show. PulseAudio's volume scale is already cubic in amplitude, so the scalar
// behaves like a slider position. Reading reports the loudest channel (at most 1); writing scales all
// channels together, keeping their balance. A server that stops answering fails the call after libpulse's
// reply time-out (30 s); once the connection is lost every call fails.

#include <string>

#include "platform/audio/output_control.h"

struct pa_threaded_mainloop;
struct pa_context;

namespace qv::audio {

class PulseOutputControl final : public OutputControl {
 public:
  // Connects to the server that PULSE_SERVER (or the user's default) names; never starts one.
  // Throws OutputError when no server answers.
  explicit PulseOutputControl(const std::string& clientName = "Quorvastine");
  ~PulseOutputControl() override;

  PulseOutputControl(const PulseOutputControl&) = delete;
  PulseOutputControl& operator=(const PulseOutputControl&) = delete;

  std::string defaultOutputName() override;
  bool isMuted(std::string_view output) override;
  void setMuted(std::string_view output, bool muted) override;
  float volume(std::string_view output) override;
  void setVolume(std::string_view output, float scalar) override;

 private:
  void release();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace qv::audio
