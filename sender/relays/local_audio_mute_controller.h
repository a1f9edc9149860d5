#pragma once
// Mutes this machine's default output while a stream carries its audio, and unmutes exactly the output it
// muted. Safe from any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio/output_control.h"

class KZLocalAudioMuteController {
 public:
  // The audio outputs (reached on first use; throws qv::audio::OutputError when there is no audio server).
  using Outputs = std::function<qv::audio::OutputControl&()>;

  // `defaultOutput` names the output that counts as the default one; empty: the audio server's default.
  KZLocalAudioMuteController(Outputs outputs, std::string defaultOutput);

  // Mutes the default output when it is not muted and nothing is remembered yet, and remembers it.
  void muteDefaultOutputIfNeeded();
  // Unmutes the remembered output and forgets it; nothing when none is remembered.
  void undoLocalMute();

  std::optional<std::string> mutedDeviceID() const;

 private:
  Outputs outputs_;
  std::string defaultOutput_;
  mutable std::mutex lock_;
  std::optional<std::string> mutedDeviceID_;
};
