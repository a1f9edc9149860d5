#pragma once
// Playing the sender's system audio on the default output through an SDL audio device that the first
// audio packet opens.

#include <cstddef>
#include <cstdint>

struct kx_audio_context;

inline constexpr std::uint64_t KX_PLAYBACK_REOPEN_DELAY_MS = 5000;

// One system-audio packet (main thread): opens the device when needed (a failed open is retried at most
// every 5000 ms, packets in between are dropped), then queues the PCM.
void kx_playback_submit(kx_audio_context* audio, const std::uint8_t* payload, std::size_t len, std::uint64_t now_ms);
// Closes the device when open and empties the ring (end of a session, shut-down).
void kx_playback_close(kx_audio_context* audio);
