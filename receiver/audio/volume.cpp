#include "receiver/audio/volume.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/audio/output_control_pulse.h"
#include "receiver/audio/audio_context.h"
#include "receiver/log/log.h"

namespace {

// The output this process plays to: the one PULSE_SINK names, as for the playback device, else the default.
std::string output_name() {
  const char* sink = std::getenv("PULSE_SINK");
  return sink ? sink : "";
}

}  // namespace

int kx_volume_set(kx_audio_context* audio, double level) {
  if (std::isnan(level)) level = 1.0;
  level = std::fmin(1.0, std::fmax(0.0, level));
  try {
    if (!audio->output) audio->output = std::make_unique<qv::audio::PulseOutputControl>("Quorvastine Receiver");
    audio->output->setVolume(output_name(), static_cast<float>(level));
    audio->output->setMuted(output_name(), level <= KX_VOLUME_MUTE_LEVEL);
  } catch (const qv::audio::OutputError& e) {
    kx_log_error(KX_LOG_AUDIO, "cannot set the output volume: %s", e.what());
    audio->output.reset();  // connect again on the next packet
    return -1;
  }
  return 0;
}
