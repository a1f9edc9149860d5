#pragma once
// The sender's volume packets: the level of the system's default output, muted at the bottom.

struct kx_audio_context;

inline constexpr double KX_VOLUME_MUTE_LEVEL = 0.001;

// Sets the default output's volume to `level` (clamped to 0..1; not a number counts as 1) and mutes it at
// or below 0.001. 0, or -1 when no audio server answers or it refuses (printed).
int kx_volume_set(kx_audio_context* audio, double level);
