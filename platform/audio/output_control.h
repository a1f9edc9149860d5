#pragma once
// Mute and volume of this machine's audio outputs (the system's output devices; PulseAudio sinks here).

#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::audio {

// An output that does not exist, an audio server that cannot be reached, or a refused change.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every call names the output; an empty name means the current default output. Calls block until the audio
// server has answered and throw OutputError on failure. Safe from any thread.
class OutputControl {
 public:
  virtual ~OutputControl() = default;

  virtual std::string defaultOutputName() = 0;

  virtual bool isMuted(std::string_view output) = 0;
  virtual void setMuted(std::string_view output, bool muted) = 0;

  // The output's volume as a scalar from 0 (silent) to 1 (full), like the position of a volume slider.
  virtual float volume(std::string_view output) = 0;
  // `scalar` is clamped into 0...1 (see clampVolumeScalar).
  virtual void setVolume(std::string_view output, float scalar) = 0;
};

// `scalar` clamped into 0...1; throws OutputError when it is not a number.
float clampVolumeScalar(float scalar);

}  // namespace qv::audio
