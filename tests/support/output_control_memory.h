#pragma once
// An in-memory set of outputs behind OutputControl, for tests.

#include <map>
#include <mutex>
#include <optional>

#include "platform/audio/output_control.h"

namespace qv::audio {

class MemoryOutputControl final : public OutputControl {
 public:
  struct Output {
    bool muted = false;
    float volume = 1.0f;
  };

  // The first output added becomes the default.
  void addOutput(const std::string& name, bool muted = false, float volume = 1.0f);
  void setDefaultOutput(const std::string& name);

  std::string defaultOutputName() override;
  bool isMuted(std::string_view output) override;
  void setMuted(std::string_view output, bool muted) override;
  float volume(std::string_view output) override;
  void setVolume(std::string_view output, float scalar) override;

 private:
  Output& find(std::string_view output);  // caller holds mutex_

  std::mutex mutex_;
  std::map<std::string, Output, std::less<>> outputs_;
  std::optional<std::string> default_;
};

}  // namespace qv::audio
