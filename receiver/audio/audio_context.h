#pragma once
// The audio room of the receiver context: the playback device with its ring, the control of the
// system output's volume and the microphone relay.

#include <cstdint>
#include <memory>

#include "platform/audio/output_control.h"
#include "receiver/audio/mic.h"
#include "receiver/audio/playback_ring.h"

struct kx_audio_context {
  std::uint32_t device = 0;  // the SDL audio device; 0 while closed
  bool reopen_wait = false;  // a failed open waits until reopen_at_ms
  std::uint64_t reopen_at_ms = 0;
  kx_playback_ring ring;     // guarded by the device's lock while the device is open
  // The system output (volume packets); connected on first use, kept while it answers.
  std::unique_ptr<qv::audio::OutputControl> output;
  kx_mic_capture* mic = nullptr;  // from start-up to shut-down
};
