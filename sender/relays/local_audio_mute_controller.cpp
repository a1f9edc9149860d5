#include "sender/relays/local_audio_mute_controller.h"

#include <utility>

#include "platform/log/log.h"

namespace {

const qv::log::Logger& log() {
  static const qv::log::Logger logger("com.quorvastine.sender", "audio");
  return logger;
}

}  // namespace

KZLocalAudioMuteController::KZLocalAudioMuteController(Outputs outputs, std::string defaultOutput)
    : outputs_(std::move(outputs)), defaultOutput_(std::move(defaultOutput)) {}

void KZLocalAudioMuteController::muteDefaultOutputIfNeeded() {
  std::lock_guard lock(lock_);
  if (mutedDeviceID_) return;
  try {
    qv::audio::OutputControl& outputs = outputs_();
    const std::string output = defaultOutput_.empty() ? outputs.defaultOutputName() : defaultOutput_;
    if (outputs.isMuted(output)) return;
    outputs.setMuted(output, true);
    mutedDeviceID_ = output;
  } catch (const qv::audio::OutputError& error) {
    log().error(std::string("audio: local output not muted: ") + error.what());
  }
}

void KZLocalAudioMuteController::undoLocalMute() {
  std::optional<std::string> output;
  {
    std::lock_guard lock(lock_);
    output = std::exchange(mutedDeviceID_, std::nullopt);
  }
  if (!output) return;
  try {
    outputs_().setMuted(*output, false);
  } catch (const qv::audio::OutputError& error) {
    log().error("audio: output " + *output + " not unmuted: " + error.what());
  }
}

std::optional<std::string> KZLocalAudioMuteController::mutedDeviceID() const {
  std::lock_guard lock(lock_);
  return mutedDeviceID_;
}
