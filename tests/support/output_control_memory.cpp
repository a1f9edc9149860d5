#include "tests/support/output_control_memory.h"

namespace qv::audio {

void MemoryOutputControl::addOutput(const std::string& name, bool muted, float volume) {
  std::lock_guard lock(mutex_);
  outputs_[name] = Output{muted, clampVolumeScalar(volume)};
  if (!default_) default_ = name;
}

void MemoryOutputControl::setDefaultOutput(const std::string& name) {
  std::lock_guard lock(mutex_);
  find(name);
  default_ = name;
}

std::string MemoryOutputControl::defaultOutputName() {
  std::lock_guard lock(mutex_);
  if (!default_) throw OutputError("no default audio output");
  return *default_;
}

bool MemoryOutputControl::isMuted(std::string_view output) {
  std::lock_guard lock(mutex_);
  return find(output).muted;
}

void MemoryOutputControl::setMuted(std::string_view output, bool muted) {
  std::lock_guard lock(mutex_);
  find(output).muted = muted;
}

float MemoryOutputControl::volume(std::string_view output) {
  std::lock_guard lock(mutex_);
  return find(output).volume;
}

void MemoryOutputControl::setVolume(std::string_view output, float scalar) {
  std::lock_guard lock(mutex_);
  find(output).volume = clampVolumeScalar(scalar);
}

MemoryOutputControl::Output& MemoryOutputControl::find(std::string_view output) {
  if (output.empty()) {
    if (!default_) throw OutputError("no default audio output");
    output = *default_;
  }
  const auto found = outputs_.find(output);
  if (found == outputs_.end()) throw OutputError("no audio output named " + std::string(output));
  return found->second;
}

}  // namespace qv::audio
